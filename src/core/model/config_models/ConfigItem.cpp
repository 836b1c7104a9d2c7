#include "core/model/config_models/ConfigItem.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json ConfigItem::toJson() const {
    nlohmann::ordered_json j;
    j["name"] = json::text(name);
    j["tips"] = json::text(tips);
    j["type"] = json::text(type);
    j["value"] = std::visit(
        [](const auto &v) -> nlohmann::ordered_json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<V, QString>) {
                return v.toStdString();
            } else {
                return v;
            }
        },
        value);
    if (options) {
        auto a = nlohmann::ordered_json::array();
        for (const auto &o : *options) {
            a.push_back(o.toJson());
        }
        j["options"] = std::move(a);
    } else {
        j["options"] = nullptr;
    }
    j["group"] = json::text(group);
    return j;
}

} // namespace tolvex
