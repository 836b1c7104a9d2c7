#include "view/desktop/setting/SettingsWiring.h"

#include "core/logic/configs/ConfigsLogic.h"
#include "view/desktop/index/RoutePages.h"
#include "view/desktop/setting/ConfigsPage.h"
#include "view/desktop/setting/UpdateVersion.h"

namespace tolvex {

void registerSettingsPages() {
    RoutePages::setBuilder(RoutePages::kSetting, [](QWidget *parent) { return new ConfigsPage(parent); });
    ConfigsLogic::offerPresenter() = [](const ConfigsLogic::UpdateOffer &offer) {
        showUpdateOverlay(offer.installerPath, offer.versNum, offer.note, offer.shownName);
    };
}

} // namespace tolvex
