#include "core/logic/stores/active_status/ActiveStatusServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/storage/BoxStoreHelper.h"

#include <QPointer>

namespace tolvex {

ActiveStatusServiceLogic::ActiveStatusServiceLogic() : state(Registry::put<ActiveStatusState>()) {}

void ActiveStatusServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

// The store may be replaced while a coroutine of it waits: each one checks
// after its waits that the store is still there.
QCoro::Task<Box *> ActiveStatusServiceLogic::_openBox() {
    if (!_box) {
        QPointer<ActiveStatusServiceLogic> self(this);
        Box *box = co_await BoxStoreHelper::instance().openBox<ActiveStatusModel>(QString::fromLatin1(kBoxName));
        if (!self) {
            co_return box;
        }
        _box = box;
    }
    co_return _box;
}

QCoro::Task<std::shared_ptr<ActiveStatusModel>> ActiveStatusServiceLogic::_record(Box *box) {
    const auto records = box->records<ActiveStatusModel>();
    if (!records.empty()) {
        co_return records.front();
    }
    auto fresh = std::make_shared<ActiveStatusModel>();
    fresh->id = QString::fromLatin1(kRecordKey);
    fresh->noticeRead = QString();
    co_await box->put(fresh->id, fresh);
    co_return fresh;
}

void ActiveStatusServiceLogic::_publish(std::shared_ptr<ActiveStatusModel> record) {
    state->activeStatus.update([&](std::shared_ptr<ActiveStatusModel> &held) { held = std::move(record); });
}

QCoro::Task<> ActiveStatusServiceLogic::load() {
    QPointer<ActiveStatusServiceLogic> self(this);
    Box *box = co_await _openBox();
    if (!self) {
        co_return;
    }
    auto record = co_await _record(box);
    if (!self) {
        co_return;
    }
    if (!state->activeStatus()) {
        _publish(std::move(record));
    } else {
        state->activeStatus.refresh();
    }
}

QCoro::Task<> ActiveStatusServiceLogic::noticeRead(QString noticeId) {
    QPointer<ActiveStatusServiceLogic> self(this);
    Box *box = co_await _openBox();
    if (!self) {
        co_return;
    }
    auto record = co_await _record(box);
    record->noticeRead = std::move(noticeId);
    co_await box->put(record->id, record);
    if (!self) {
        co_return;
    }
    _publish(std::move(record));
}

QCoro::Task<> ActiveStatusServiceLogic::updateSkipVersion(std::int64_t build) {
    QPointer<ActiveStatusServiceLogic> self(this);
    Box *box = co_await _openBox();
    if (!self) {
        co_return;
    }
    auto record = co_await _record(box);
    record->skipVersion = build;
    co_await box->put(record->id, record);
    if (!self) {
        co_return;
    }
    _publish(std::move(record));
}

} // namespace tolvex
