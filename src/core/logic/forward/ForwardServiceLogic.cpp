/*
 * Stores port forwards and mirrors them in state->forwards, which is refilled from the box after
 * each write. The per-host lookup filters that mirror, so it sees a new forward only once
 * addForward has finished its reload.
 */
#include "core/logic/forward/ForwardServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/storage/BoxStoreHelper.h"

namespace tolvex {

ForwardServiceLogic::ForwardServiceLogic() : state(Registry::put<ForwardState>()) {}

void ForwardServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

QCoro::Task<> ForwardServiceLogic::load() {
    // The result is dropped because _reload reads _box, which this call has set by the time it
    // returns.
    co_await _openBox();
    _reload();
}

QCoro::Task<Box *> ForwardServiceLogic::_openBox() {
    if (!_box) {
        _box = co_await BoxStoreHelper::instance().openBox<ForwardModel>(QString::fromLatin1(kBoxName));
    }
    co_return _box;
}

void ForwardServiceLogic::_reload() { state->forwards.assign(_box->records<ForwardModel>()); }

// Returns a new vector that shares the records with the list, so changing a record through it
// changes the shown one too. An unknown host gives an empty vector.
std::vector<std::shared_ptr<ForwardModel>> ForwardServiceLogic::getForwardsByHostUUID(const QString &hostId) const {
    std::vector<std::shared_ptr<ForwardModel>> out;
    for (const auto &f : state->forwards) {
        if (f->hostUUID == hostId) {
            out.push_back(f);
        }
    }
    return out;
}

QCoro::Task<> ForwardServiceLogic::addForward(std::shared_ptr<ForwardModel> forward) {
    Box *box = co_await _openBox();
    co_await box->put(forward->uuid, forward);
    _reload();
}

QCoro::Task<> ForwardServiceLogic::deleteForward(QString uuid) {
    Box *box = co_await _openBox();
    co_await box->deleteKey(uuid);
    _reload();
}

} // namespace tolvex
