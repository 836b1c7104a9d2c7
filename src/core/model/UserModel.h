#pragma once

#include "core/storage/StoredRecord.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace tolvex {

// The logged-in user; box "user", keyed by id. Built only from the service's
// answer or the box. pwd, shareToken and token are secret fields.
class UserModel : public StoredRecord {
public:
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> pwd; // secret
    std::optional<QString> email;
    std::optional<QString> createAt;
    std::optional<QString> regIp;
    std::optional<QString> source;
    std::optional<QString> personId;
    std::optional<QString> shareToken; // secret
    std::optional<QString> token;      // secret; sent with every service request
    std::int64_t status = 0;

    nlohmann::ordered_json toJson() const;
    // "status" is required. Throws RecordFormatError.
    static std::shared_ptr<UserModel> fromJson(const nlohmann::ordered_json &json);
};

} // namespace tolvex
