/*
 * Stores a choice as three fields and rebuilds it through the constructor, whose argument order
 * matches the indices.
 */
#include "core/model/config_models/ConfigOptionAdapter.h"

namespace tolvex {

std::vector<BoxField> ConfigOptionAdapter::write(const ConfigOption &r) const {
    return {{0, r.id}, {1, r.name}, {2, r.tips}};
}

std::shared_ptr<ConfigOption> ConfigOptionAdapter::read(const BoxFields &f) const {
    return std::make_shared<ConfigOption>(f.integer(0), f.text(1), f.text(2));
}

} // namespace tolvex
