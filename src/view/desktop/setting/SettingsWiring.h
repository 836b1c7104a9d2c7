#pragma once

#include "core/logic/pages/configs/ConfigsLogic.h"

namespace tolvex {

class RoutePages;

// The update check's offers shown in the update overlay.
ConfigsLogic::OfferPresenter updateOverlayPresenter();

// Plugs the settings page into the route table and registers the settings
// controller with the update overlay; call once at start-up.
void registerSettingsPages(RoutePages &pages);

} // namespace tolvex
