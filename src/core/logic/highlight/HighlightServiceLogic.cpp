/*
 * Stores highlight rules and makes sure a new store does not stay without one: when load finds the
 * box empty, it adds a default rule through the same path as any other rule. Each write refills
 * state->highlights from the box.
 */
#include "core/logic/highlight/HighlightServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/storage/BoxStoreHelper.h"

#include <QUuid>

namespace tolvex {

HighlightServiceLogic::HighlightServiceLogic() : state(Registry::put<HighlightState>()) {}

void HighlightServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

// A new id is made on each call, so storing two results gives two records rather than replacing
// the first.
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
    Box *box = co_await _openBox();
    _reload();
    // Looks at the box on each load, so after the last rule is deleted the next load adds the
    // default again.
    if (box->isEmpty()) {
        startDetached(addHighlight(defaultRule()));
    }
}

QCoro::Task<Box *> HighlightServiceLogic::_openBox() {
    if (!_box) {
        _box = co_await BoxStoreHelper::instance().openBox<HighlightModel>(QString::fromLatin1(kBoxName));
    }
    co_return _box;
}

void HighlightServiceLogic::_reload() { state->highlights.assign(_box->records<HighlightModel>()); }

QCoro::Task<> HighlightServiceLogic::addHighlight(std::shared_ptr<HighlightModel> rule) {
    Box *box = co_await _openBox();
    co_await box->put(rule->id, rule);
    _reload();
}

QCoro::Task<> HighlightServiceLogic::deleteHighlight(QString id) {
    Box *box = co_await _openBox();
    co_await box->deleteKey(id);
    _reload();
}

} // namespace tolvex
