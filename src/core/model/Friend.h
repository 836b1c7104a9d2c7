#pragma once

#include "core/model/RecordTable.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>

namespace tolvex {

// One entry of the service's partner list; never stored.
struct Friend {
    std::int64_t id = 0;
    QString name;
    QString description;
    QString svgBlack; // logo URL for the dark theme
    QString svgWhite; // logo URL for the light theme
    QString url;
    std::int64_t state = 0;
    std::int64_t sort = 0;

    nlohmann::ordered_json toJson() const;
    // An absent "sort" gives 0. Throws RecordFormatError.
    static Friend fromJson(const nlohmann::ordered_json &json);
};

// JSON form only: the service sends these, nothing stores them.
template <>
struct RecordTable<Friend> {
    static constexpr const char *name = "Friend";
    static constexpr auto fields = std::tuple{
        record::jsonOnly("id", &Friend::id),
        record::jsonOnly("name", &Friend::name),
        record::jsonOnly("description", &Friend::description),
        record::jsonOnly("svgBlack", &Friend::svgBlack),
        record::jsonOnly("svgWhite", &Friend::svgWhite),
        record::jsonOnly("url", &Friend::url),
        record::jsonOnly("state", &Friend::state),
        record::jsonOnly("sort", &Friend::sort).jsonOr(0),
    };
};

} // namespace tolvex
