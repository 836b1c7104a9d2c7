#pragma once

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

} // namespace tolvex
