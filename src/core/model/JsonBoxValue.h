#pragma once

#include "core/storage/BoxValue.h"

#include <nlohmann/json.hpp>

namespace tolvex {

// JSON values kept in box fields (a host's extra parameters, a command's
// parameter list): objects become maps with text keys (tag 11), arrays lists
// of values (tag 10), and back.
class JsonBoxValue {
public:
    static BoxValue toBox(const nlohmann::ordered_json &json);
    // Map keys that are not texts are written as their text form.
    static nlohmann::ordered_json toJson(const BoxValue &value);
};

} // namespace tolvex
