#pragma once

#include <nlohmann/json.hpp>

namespace tolvex {

// Every JSON document of the system: the records, the service's answers and
// the probes' reports keep their key order and tell integers from reals.
// Read them with JsonFields.
using Json = nlohmann::ordered_json;

} // namespace tolvex
