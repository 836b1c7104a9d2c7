#pragma once

#include "core/common/util/DateTime.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace tolvex {

// The counts a backup carries beside its encrypted text ("numberContent").
struct BackupSummary {
    std::int64_t hosts = 0;
    std::int64_t commands = 0;
    std::int64_t certificates = 0;
    std::int64_t groups = 0;
    std::int64_t commandGroups = 0;
    std::int64_t notes = 0;
    std::int64_t noteGroups = 0;
    std::int64_t forwards = 0;
    std::int64_t size = 0; // kb of the uploaded text, halves away from zero

    // Compact JSON: the eight counts, then "size".
    std::string toText() const;
    // Nothing unless the text is an object whose members read by the restore
    // dialog are integers ("forwards" may be absent).
    static std::optional<BackupSummary> fromText(const QString &text);
    // round(length ÷ 1024), halves away from zero.
    static std::int64_t sizeOf(qsizetype uploadedLength);

    bool operator==(const BackupSummary &) const = default;
};

// One cloud backup as the service lists it; in memory only.
class SynV2 {
public:
    QString id;
    std::int64_t userId = 0;
    QString content; // the encrypted text; "" in the list
    DateTime createAt;
    QString numberContent;

    // Throws RecordFormatError when a required member is missing or of another type.
    static SynV2 fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace tolvex
