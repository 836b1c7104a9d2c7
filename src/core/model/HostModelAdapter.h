/*
 * Gives the adapter base what it needs to store hosts: a type id, a record name and the two
 * conversions between a host and its box fields.
 */
#pragma once

#include "core/model/HostModel.h"
#include "core/storage/BoxAdapter.h"

namespace tolvex {

// Type id 0 (tag 32), 18 fields, indices 0–17.
class HostModelAdapter : public RecordAdapter<HostModel> {
public:
    // Same number as typeId in HostModel's RecordTable.
    static constexpr int kTypeId = 0;
    HostModelAdapter() : RecordAdapter(kTypeId) {}
    const char *recordName() const override { return "HostModel"; }

protected:
    std::vector<BoxField> write(const HostModel &r) const override;
    std::shared_ptr<HostModel> read(const BoxFields &f) const override;
};

} // namespace tolvex
