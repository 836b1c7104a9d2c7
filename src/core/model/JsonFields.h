#pragma once

#include "core/common/util/DateTime.h"
#include "core/model/Json.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace tolvex {

// Strict typed reads of one JSON object for fromJson. An absent key and a
// null value are alike; a value of another JSON type throws
// RecordFormatError, and so does an absent required one. Integers must be
// JSON integers (no fraction, no exponent).
class JsonFields {
public:
    // Throws unless json is an object.
    JsonFields(const char *recordName, const nlohmann::ordered_json &json);

    // The key is there with a value that is not null.
    bool has(const char *key) const { return find(key) != nullptr; }

    QString text(const char *key) const;
    std::optional<QString> optText(const char *key) const;
    QString textOr(const char *key, const QString &fallback) const;
    // A text read leniently: a value of another type gives none.
    std::optional<QString> lenientText(const char *key) const;
    std::int64_t integer(const char *key) const;
    std::optional<std::int64_t> optInteger(const char *key) const;
    std::int64_t integerOr(const char *key, std::int64_t fallback) const;
    // An integer or a real that must be there.
    double number(const char *key) const;
    bool flag(const char *key) const;
    bool flagOr(const char *key, bool fallback) const;
    // An array whose items must all be texts.
    std::optional<QStringList> optTextList(const char *key) const;
    // An array whose items must all be objects (copied as they are).
    std::optional<nlohmann::ordered_json> optObjectList(const char *key) const;
    std::optional<nlohmann::ordered_json> optObject(const char *key) const;
    // A date text read strictly: anything but a date refuses the object.
    DateTime date(const char *key) const;
    // A date text read leniently: a text that is not a date gives none.
    std::optional<DateTime> lenientDate(const char *key) const;

private:
    const nlohmann::ordered_json *find(const char *key) const;
    [[noreturn]] void fail(const char *key, const char *expected) const;

    const char *_name;
    const nlohmann::ordered_json &_json;
};

// JSON building helpers for toJson.
namespace json {
inline nlohmann::ordered_json text(const QString &s) { return s.toStdString(); }
inline nlohmann::ordered_json text(const std::optional<QString> &s) {
    return s ? nlohmann::ordered_json(s->toStdString()) : nlohmann::ordered_json(nullptr);
}
inline nlohmann::ordered_json integer(const std::optional<std::int64_t> &v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}
inline nlohmann::ordered_json date(const DateTime &d) { return d.toIso().toStdString(); }
inline nlohmann::ordered_json date(const std::optional<DateTime> &d) {
    return d ? date(*d) : nlohmann::ordered_json(nullptr);
}
nlohmann::ordered_json textList(const std::optional<QStringList> &l);
inline nlohmann::ordered_json any(const std::optional<nlohmann::ordered_json> &v) {
    return v ? *v : nlohmann::ordered_json(nullptr);
}
} // namespace json

} // namespace tolvex
