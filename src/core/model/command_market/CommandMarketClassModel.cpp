/*
 * Checks a category object member by member and keeps only its id and name, so a bad reply throws
 * before a record exists.
 */
#include "core/model/command_market/CommandMarketClassModel.h"

#include <stdexcept>

namespace tolvex {

namespace {
// The result refers into json and must not outlive it. The contains() test comes first because
// at() would throw the JSON library's own exception type instead of std::invalid_argument.
const Json &member(const Json &json, const char *key) {
    if (!json.contains(key)) {
        throw std::invalid_argument(std::string("missing ") + key);
    }
    return json.at(key);
}

void require(bool ok, const char *key) {
    if (!ok) {
        throw std::invalid_argument(std::string("mistyped ") + key);
    }
}
} // namespace

CommandMarketClassModel CommandMarketClassModel::fromJson(const Json &json) {
    if (!json.is_object()) {
        throw std::invalid_argument("category is not an object");
    }
    const Json &id = member(json, "id");
    require(id.is_number_integer(), "id");
    const Json &name = member(json, "name");
    require(name.is_string(), "name");
    // Null passes as well as absent, but a userId sent as a text throws.
    if (json.contains("userId")) {
        require(json.at("userId").is_null() || json.at("userId").is_number_integer(), "userId");
    }
    require(member(json, "sort").is_number_integer(), "sort");
    require(member(json, "createTime").is_string(), "createTime");
    require(member(json, "updateTime").is_string(), "updateTime");
    return {id.get<qint64>(), QString::fromStdString(name.get<std::string>())};
}

} // namespace tolvex
