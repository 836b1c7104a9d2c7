#pragma once

#include "core/model/config_models/ConfigItem.h"
#include "core/storage/BoxAdapter.h"

namespace tolvex {

// Type id 6 (tag 38), 6 fields, indices 0–5; the value of "syn_pwd" sealed.
class ConfigItemAdapter : public RecordAdapter<ConfigItem> {
public:
    static constexpr int kTypeId = 6;
    ConfigItemAdapter() : RecordAdapter(kTypeId) {}
    const char *recordName() const override { return "ConfigItem"; }

protected:
    std::vector<BoxField> write(const ConfigItem &r) const override;
    std::shared_ptr<ConfigItem> read(const BoxFields &f) const override;
};

} // namespace tolvex
