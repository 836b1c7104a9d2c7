#pragma once

#include "core/model/ActiveStatusModel.h"
#include "core/storage/BoxAdapter.h"

namespace tolvex {

// Type id 9 (tag 41), 3 fields, indices 0–2.
class ActiveStatusModelAdapter : public RecordAdapter<ActiveStatusModel> {
public:
    static constexpr int kTypeId = 9;
    ActiveStatusModelAdapter() : RecordAdapter(kTypeId) {}
    const char *recordName() const override { return "ActiveStatusModel"; }

protected:
    std::vector<BoxField> write(const ActiveStatusModel &r) const override;
    std::shared_ptr<ActiveStatusModel> read(const BoxFields &f) const override;
};

} // namespace tolvex
