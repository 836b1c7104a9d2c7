#include "core/logic/active_status/ActiveStatusServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/storage/BoxStoreHelper.h"

namespace tolvex {

ActiveStatusServiceLogic::ActiveStatusServiceLogic() : state(Registry::put<ActiveStatusState>()) {}

void ActiveStatusServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

QCoro::Task<Box *> ActiveStatusServiceLogic::_openBox() {
    if (!_box) {
        _box = co_await BoxStoreHelper::instance().openBox<ActiveStatusModel>(QString::fromLatin1(kBoxName));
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
    Box *box = co_await _openBox();
    auto record = co_await _record(box);
    if (!state->activeStatus()) {
        _publish(std::move(record));
    } else {
        state->activeStatus.refresh();
    }
}

QCoro::Task<> ActiveStatusServiceLogic::noticeRead(QString noticeId) {
    Box *box = co_await _openBox();
    auto record = co_await _record(box);
    record->noticeRead = std::move(noticeId);
    co_await box->put(record->id, record);
    _publish(std::move(record));
}

QCoro::Task<> ActiveStatusServiceLogic::updateSkipVersion(std::int64_t build) {
    Box *box = co_await _openBox();
    auto record = co_await _record(box);
    record->skipVersion = build;
    co_await box->put(record->id, record);
    _publish(std::move(record));
}

} // namespace tolvex
