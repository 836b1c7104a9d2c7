#include "core/logic/stores/highlight/HighlightServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/storage/BoxStoreHelper.h"

#include <QUuid>

namespace tolvex {

HighlightServiceLogic::HighlightServiceLogic()
    : RecordStore(kBoxName, {VersionRule::None, false, false}, [this]() -> List & { return state->highlights; }),
      state(Registry::put<HighlightState>()) {}

void HighlightServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

std::shared_ptr<HighlightModel> HighlightServiceLogic::defaultRule() {
    auto rule = std::make_shared<HighlightModel>();
    rule->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    rule->name = QStringLiteral("ip地址");
    rule->regex = QStringLiteral(R"((\d+\.){3}\d+(:\d+)?)");
    rule->color = QStringLiteral("#55A9D3");
    rule->createdAt = DateTime::now();
    return rule;
}

QCoro::Task<> HighlightServiceLogic::load() {
    const auto alive = _alive;
    co_await RecordStore::load();
    if (!*alive) {
        co_return;
    }
    if (_box->isEmpty()) {
        startDetached(addHighlight(defaultRule()));
    }
}

} // namespace tolvex
