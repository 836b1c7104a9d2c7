#include "core/model/config_models/ConfigOption.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json ConfigOption::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = id;
    j["name"] = json::text(name);
    j["tips"] = json::text(tips);
    return j;
}

} // namespace tolvex
