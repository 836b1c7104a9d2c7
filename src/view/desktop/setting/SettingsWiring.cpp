#include "view/desktop/setting/SettingsWiring.h"

#include "core/common/registry/Registry.h"
#include "core/logic/pages/configs/ConfigsLogic.h"
#include "view/desktop/index/RoutePages.h"
#include "view/desktop/setting/ConfigsPage.h"
#include "view/desktop/setting/UpdateVersion.h"

namespace tolvex {

ConfigsLogic::OfferPresenter updateOverlayPresenter() {
    return [](const ConfigsLogic::UpdateOffer &offer) {
        showUpdateOverlay(offer.installerPath, offer.versNum, offer.note, offer.shownName);
    };
}

void registerSettingsPages(RoutePages &pages) {
    pages.plug(RoutePages::kSetting, [](QWidget *parent) { return new ConfigsPage(parent); });
    // Run-long; the hosts controller finds it for its update check at start.
    ScopeGuard runLong(Registry::kNoScope);
    Registry::put<ConfigsLogic>(updateOverlayPresenter());
}

} // namespace tolvex
