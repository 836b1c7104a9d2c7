#pragma once

#include "core/model/config_models/ConfigItem.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tolvex {

// Reading a setting's value, whichever type an earlier release stored it as.
// An absent setting reads as std::monostate: no flag, no number, no text.

// The flag of a "switch"; none unless the value is a flag.
std::optional<bool> configFlag(const ConfigValue &value);
// An integer, or a text holding a finite number ("16.5" reads 16.5).
std::optional<double> configNumber(const ConfigValue &value);
// configNumber cut to a whole number (an option id stored as "2" reads 2).
std::optional<std::int64_t> configInteger(const ConfigValue &value);
// A text as it is; a flag as "true"/"false"; an integer in decimal; empty otherwise.
QString configText(const ConfigValue &value);

} // namespace tolvex
