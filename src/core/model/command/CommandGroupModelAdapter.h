#pragma once

#include "core/model/command/CommandGroupModel.h"
#include "core/storage/BoxAdapter.h"

namespace tolvex {

// Type id 8 (tag 40), 5 fields, indices 0, 1, 5, 6, 7.
class CommandGroupModelAdapter : public RecordAdapter<CommandGroupModel> {
public:
    static constexpr int kTypeId = 8;
    CommandGroupModelAdapter() : RecordAdapter(kTypeId) {}
    const char *recordName() const override { return "CommandGroupModel"; }

protected:
    std::vector<BoxField> write(const CommandGroupModel &r) const override;
    std::shared_ptr<CommandGroupModel> read(const BoxFields &f) const override;
};

} // namespace tolvex
