#pragma once

#include "core/logic/stores/active_status/ActiveStatusState.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>

namespace tolvex {

class Box;

// The status store: box "activeStatus" with one record under "1", created
// when the box is empty.
class ActiveStatusServiceLogic : public Controller {
public:
    static constexpr const char *kBoxName = "activeStatus";
    static constexpr const char *kRecordKey = "1";

    ActiveStatusServiceLogic();

    ActiveStatusState *state = nullptr;

    void onInit() override;

    // The last dismissed notice.
    QCoro::Task<> noticeRead(QString noticeId);
    // The build the user chose to skip.
    QCoro::Task<> updateSkipVersion(std::int64_t build);

    QCoro::Task<> load();

private:
    QCoro::Task<Box *> _openBox();
    // The box's record, made and stored when there is none.
    QCoro::Task<std::shared_ptr<ActiveStatusModel>> _record(Box *box);
    void _publish(std::shared_ptr<ActiveStatusModel> record);

    Box *_box = nullptr;
};

} // namespace tolvex
