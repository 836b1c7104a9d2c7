#include "core/model/HighlightModel.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json HighlightModel::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = json::text(id);
    j["name"] = json::text(name);
    j["regex"] = json::text(regex);
    j["color"] = json::text(color);
    j["createdAt"] = json::date(createdAt);
    return j;
}

} // namespace tolvex
