#pragma once

#include "core/model/command/CommandModel.h"
#include "core/storage/BoxAdapter.h"

namespace tolvex {

// Type id 4 (tag 36), 9 fields, indices 0–8.
class CommandModelAdapter : public RecordAdapter<CommandModel> {
public:
    static constexpr int kTypeId = 4;
    CommandModelAdapter() : RecordAdapter(kTypeId) {}
    const char *recordName() const override { return "CommandModel"; }

protected:
    std::vector<BoxField> write(const CommandModel &r) const override;
    std::shared_ptr<CommandModel> read(const BoxFields &f) const override;
};

} // namespace tolvex
