/*
 * Ties ConfigOption to its box format, so that a choice can be stored as a record inside its
 * setting's option list.
 */
#pragma once

#include "core/model/config_models/ConfigOption.h"
#include "core/storage/BoxAdapter.h"

namespace tolvex {

// Type id 7 (tag 39), 3 fields, indices 0–2.
class ConfigOptionAdapter : public RecordAdapter<ConfigOption> {
public:
    // Must equal RecordTable<ConfigOption>::typeId; the tag is this number plus 32.
    static constexpr int kTypeId = 7;
    ConfigOptionAdapter() : RecordAdapter(kTypeId) {}
    const char *recordName() const override { return "ConfigOption"; }

protected:
    std::vector<BoxField> write(const ConfigOption &r) const override;
    std::shared_ptr<ConfigOption> read(const BoxFields &f) const override;
};

} // namespace tolvex
