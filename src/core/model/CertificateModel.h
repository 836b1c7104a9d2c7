#pragma once

#include "core/model/RecordTable.h"
#include "core/storage/StoredRecord.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace tolvex {

// A stored private key; box "certificates", keyed by id. privateKey and
// privateKeyPassword are secret fields.
class CertificateModel : public StoredRecord {
public:
    QString id;
    QString name;
    std::int64_t length = 0;                   // key text length in UTF-16 code units
    QString privateKey;                        // PEM; secret
    std::optional<QString> privateKeyPassword; // secret
    std::int64_t version = 1;

    nlohmann::ordered_json toJson() const;
    static std::shared_ptr<CertificateModel> fromJson(const nlohmann::ordered_json &json);
};

template <>
struct RecordTable<CertificateModel> {
    static constexpr const char *name = "CertificateModel";
    static constexpr int typeId = 2;
    static constexpr auto fields = std::tuple{
        record::field("id", 0, &CertificateModel::id),
        record::field("name", 1, &CertificateModel::name),
        record::field("length", 2, &CertificateModel::length),
        record::field("privateKey", 3, &CertificateModel::privateKey).secret(),
        record::field("privateKeyPassword", 4, &CertificateModel::privateKeyPassword).secret(),
        record::field("version", 5, &CertificateModel::version),
    };
};

} // namespace tolvex
