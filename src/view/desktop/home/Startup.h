#pragma once

#include <QCoroTask>

#include "view/desktop/index/RoutePages.h"

#include <functional>
#include <memory>

namespace tolvex {

class HomeServices;
class MyApp;

// The start-up sequence. Each hook is one step that lives in another layer
// (the box store, the service client and stores, the adapters); an empty hook
// is skipped, so the window also comes up before those exist.
struct StartupHooks {
    std::function<QCoro::Task<>()> initBoxStore; // 2: storage root and data folder (awaited)
    // 2: false when another process uses the data folder: the sequence stops
    // there, before any store, and runStartup returns null (awaited).
    std::function<QCoro::Task<bool>()> claimDataFolder;
    std::function<void()> registerBoxAdapters;   // 4: run before step 3, so no box opens without them
    std::function<void()> createServiceClient;   // 3: httpService, whose constructor registers the stores
    std::function<void()> registerConfigService; // 5: ConfigServiceLogic
    std::function<std::unique_ptr<HomeServices>()> homeServices; // 5: the home window's access to the stores
    std::function<void()> registerActiveStatusService;           // 7: ActiveStatusServiceLogic
    std::function<RoutePages()> routePages;                      // 7: the workspace pages by route
    std::function<void()> buildHintIndex;                        // root view: command-hint index
    std::function<void()> sendStartupRequest;                    // root view: GET "/download/18"
};

// Runs the sequence and returns the root view; it is deleted when the event
// loop quits. Null when claimDataFolder said no.
QCoro::Task<MyApp *> runStartup(StartupHooks hooks);

} // namespace tolvex
