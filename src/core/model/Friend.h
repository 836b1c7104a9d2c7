#pragma once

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

} // namespace tolvex
