/*
 * Gives the adapter base what it needs to store highlight rules: a type id, a record name and the
 * two conversions between a rule and its box fields.
 */
#pragma once

#include "core/model/HighlightModel.h"
#include "core/storage/BoxAdapter.h"

namespace tolvex {

// Type id 10 (tag 42), 5 fields, indices 0–4.
class HighlightModelAdapter : public RecordAdapter<HighlightModel> {
public:
    // Same number as typeId in HighlightModel's RecordTable.
    static constexpr int kTypeId = 10;
    HighlightModelAdapter() : RecordAdapter(kTypeId) {}
    const char *recordName() const override { return "HighlightModel"; }

protected:
    std::vector<BoxField> write(const HighlightModel &r) const override;
    std::shared_ptr<HighlightModel> read(const BoxFields &f) const override;
};

} // namespace tolvex
