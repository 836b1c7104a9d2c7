#pragma once

#include "core/model/RecordTable.h"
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

template <>
struct RecordTable<UserModel> {
    static constexpr const char *name = "UserModel";
    static constexpr int typeId = 3;
    static constexpr auto fields = std::tuple{
        record::field("id", 1, &UserModel::id),
        record::field("name", 2, &UserModel::name),
        record::field("pwd", 3, &UserModel::pwd).secret(),
        record::field("token", 10, &UserModel::token).secret(),
        record::field("email", 4, &UserModel::email),
        record::field("createAt", 5, &UserModel::createAt),
        record::field("regIp", 6, &UserModel::regIp),
        record::field("source", 7, &UserModel::source),
        record::field("personId", 8, &UserModel::personId),
        record::field("shareToken", 9, &UserModel::shareToken).secret(),
        record::field("status", 11, &UserModel::status),
    };
};

} // namespace tolvex
