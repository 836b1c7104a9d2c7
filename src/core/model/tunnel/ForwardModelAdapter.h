#pragma once

#include "core/model/tunnel/ForwardModel.h"
#include "core/storage/BoxAdapter.h"

namespace tolvex {

// Type id 13 (tag 45), 9 fields, indices 0–8.
class ForwardModelAdapter : public RecordAdapter<ForwardModel> {
public:
    static constexpr int kTypeId = 13;
    ForwardModelAdapter() : RecordAdapter(kTypeId) {}
    const char *recordName() const override { return "ForwardModel"; }

protected:
    std::vector<BoxField> write(const ForwardModel &r) const override;
    std::shared_ptr<ForwardModel> read(const BoxFields &f) const override;
};

} // namespace tolvex
