#include "core/model/ActiveStatusModelAdapter.h"

#include "core/model/RecordValues.h"

namespace tolvex {

std::vector<BoxField> ActiveStatusModelAdapter::write(const ActiveStatusModel &r) const {
    return {{0, r.id}, {1, record::opt(r.noticeRead)}, {2, record::opt(r.skipVersion)}};
}

std::shared_ptr<ActiveStatusModel> ActiveStatusModelAdapter::read(const BoxFields &f) const {
    auto a = std::make_shared<ActiveStatusModel>();
    a->id = f.text(0);
    a->noticeRead = f.optText(1);
    a->skipVersion = f.optInteger(2);
    return a;
}

} // namespace tolvex
