/*
 * Gives the adapter base what it needs to store groups: a type id, a record name and the two
 * conversions between a group and its box fields.
 */
#pragma once

#include "core/model/GroupModel.h"
#include "core/storage/BoxAdapter.h"

namespace tolvex {

// Type id 1 (tag 33), 6 fields, indices 0–5.
class GroupModelAdapter : public RecordAdapter<GroupModel> {
public:
    // Same number as typeId in GroupModel's RecordTable.
    static constexpr int kTypeId = 1;
    GroupModelAdapter() : RecordAdapter(kTypeId) {}
    const char *recordName() const override { return "GroupModel"; }

protected:
    std::vector<BoxField> write(const GroupModel &r) const override;
    std::shared_ptr<GroupModel> read(const BoxFields &f) const override;
};

} // namespace tolvex
