#pragma once

#include "core/logic/stores/RecordStore.h"
#include "core/logic/stores/highlight/HighlightState.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace tolvex {

// The highlight-rule store: box "highlights", keyed by id. Never uploads.
// An empty box gets the address rule back when the store loads.
class HighlightServiceLogic : public Controller, public RecordStore<HighlightModel> {
public:
    static constexpr const char *kBoxName = "highlights";

    HighlightServiceLogic();

    HighlightState *state = nullptr;

    void onInit() override;

    // Adds, or saves an edited rule under its id.
    QCoro::Task<> addHighlight(std::shared_ptr<HighlightModel> rule) { return add(std::move(rule)); }
    QCoro::Task<> deleteHighlight(QString id) { return remove(std::move(id)); }

    // The rule an empty box starts with: IPv4 addresses with an optional port.
    static std::shared_ptr<HighlightModel> defaultRule();

    QCoro::Task<> load();
};

} // namespace tolvex
