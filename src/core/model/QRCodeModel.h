#pragma once

#include "core/model/RecordTable.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>

namespace tolvex {

// One entry of the service's chat-group QR-code list; never stored.
struct QRCodeModel {
    std::int64_t id = 0;
    QString name;
    QString url; // of the QR-code image
    std::int64_t type = 0;
    std::int64_t state = 0;

    nlohmann::ordered_json toJson() const;
    // Throws RecordFormatError.
    static QRCodeModel fromJson(const nlohmann::ordered_json &json);
};

// JSON form only: the service sends these, nothing stores them.
template <>
struct RecordTable<QRCodeModel> {
    static constexpr const char *name = "QRCodeModel";
    static constexpr auto fields = std::tuple{
        record::jsonOnly("id", &QRCodeModel::id),       record::jsonOnly("name", &QRCodeModel::name),
        record::jsonOnly("url", &QRCodeModel::url),     record::jsonOnly("type", &QRCodeModel::type),
        record::jsonOnly("state", &QRCodeModel::state),
    };
};

} // namespace tolvex
