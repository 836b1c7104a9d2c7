/*
 * Reads typed values out of one JSON object and reports bad input as a RecordFormatError naming
 * the record and the key. The readers start from find, which treats an absent key and a null
 * alike, and they end in fail when the type is wrong. Required readers mostly build on their
 * optional counterparts, adding the check for absence. The class copies nothing at construction,
 * so the JSON must outlive it.
 */
#include "core/model/JsonFields.h"

#include "core/model/RecordFormatError.h"

#include <limits>

namespace tolvex {

namespace {
QString qs(const std::string &s) { return QString::fromStdString(s); }
} // namespace

// Both arguments are kept by reference or pointer, so a temporary JSON value would be gone before
// the first read.
JsonFields::JsonFields(const char *recordName, const nlohmann::ordered_json &json) : _name(recordName), _json(json) {
    if (!json.is_object()) {
        throw RecordFormatError(QStringLiteral("%1: a JSON object is expected.").arg(QString::fromUtf8(recordName)));
    }
}

// The pointer leads into the caller's JSON and holds only while that object is unchanged.
const nlohmann::ordered_json *JsonFields::find(const char *key) const {
    auto it = _json.find(key);
    if (it == _json.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

// It never returns, which is why callers can use a value right after their check without another
// branch.
void JsonFields::fail(const char *key, const char *expected) const {
    throw RecordFormatError(QStringLiteral("%1: \"%2\" must be %3.")
                                .arg(QString::fromUtf8(_name), QString::fromUtf8(key), QString::fromUtf8(expected)));
}

// An empty text is a value and passes; only an absent or null one fails here.
QString JsonFields::text(const char *key) const {
    auto v = optText(key);
    if (!v) {
        fail(key, "a text");
    }
    return *v;
}

std::optional<QString> JsonFields::optText(const char *key) const {
    const auto *v = find(key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        fail(key, "a text");
    }
    return qs(v->get_ref<const std::string &>());
}

std::optional<QString> JsonFields::lenientText(const char *key) const {
    const auto *v = find(key);
    return v && v->is_string() ? std::optional<QString>(qs(v->get_ref<const std::string &>())) : std::nullopt;
}

// The fallback covers an absent or null value only; a number under this key still throws.
QString JsonFields::textOr(const char *key, const QString &fallback) const { return optText(key).value_or(fallback); }

std::int64_t JsonFields::integer(const char *key) const {
    auto v = optInteger(key);
    if (!v) {
        fail(key, "an integer");
    }
    return *v;
}

std::optional<std::int64_t> JsonFields::optInteger(const char *key) const {
    const auto *v = find(key);
    if (!v) {
        return std::nullopt;
    }
    // Tested first because the library's is_number_integer is also true for unsigned values.
    // Without the range check, 9223372036854775808 would wrap to a negative number;
    // 9223372036854775807 still passes.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            fail(key, "an integer in the 64-bit range");
        }
        return std::int64_t(u);
    }
    // A real is refused even when it is whole: 22.0 fails where 22 passes.
    if (!v->is_number_integer()) {
        fail(key, "an integer");
    }
    return v->get<std::int64_t>();
}

std::int64_t JsonFields::integerOr(const char *key, std::int64_t fallback) const {
    return optInteger(key).value_or(fallback);
}

// Integers are accepted and widened, so 5 reads as 5.0.
double JsonFields::number(const char *key) const {
    const auto *v = find(key);
    if (!v || !v->is_number()) {
        fail(key, "a number");
    }
    return v->get<double>();
}

bool JsonFields::flag(const char *key) const {
    // Absence must be caught before flagOr, which would otherwise turn it into false.
    if (!find(key)) {
        fail(key, "true or false");
    }
    return flagOr(key, false);
}

bool JsonFields::flagOr(const char *key, bool fallback) const {
    const auto *v = find(key);
    if (!v) {
        return fallback;
    }
    if (!v->is_boolean()) {
        fail(key, "true or false");
    }
    return v->get<bool>();
}

// An empty array gives an empty list, distinct from none. One item that is not a text, null
// included, refuses the whole array.
std::optional<QStringList> JsonFields::optTextList(const char *key) const {
    const auto *v = find(key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_array()) {
        fail(key, "an array of texts");
    }
    QStringList out;
    out.reserve(qsizetype(v->size()));
    for (const auto &item : *v) {
        if (!item.is_string()) {
            fail(key, "an array of texts");
        }
        out.push_back(qs(item.get_ref<const std::string &>()));
    }
    return out;
}

std::optional<nlohmann::ordered_json> JsonFields::optObjectList(const char *key) const {
    const auto *v = find(key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_array()) {
        fail(key, "an array of objects");
    }
    // The items are checked for being objects only; their keys are left to whoever reads them.
    for (const auto &item : *v) {
        if (!item.is_object()) {
            fail(key, "an array of objects");
        }
    }
    return *v;
}

std::optional<nlohmann::ordered_json> JsonFields::optObject(const char *key) const {
    const auto *v = find(key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_object()) {
        fail(key, "an object");
    }
    return *v;
}

// Two checks with different messages: text refuses an absent or non-text value, and the parse
// refuses a text that is not a date.
DateTime JsonFields::date(const char *key) const {
    const QString t = text(key);
    auto d = DateTime::parseIso(t);
    if (!d) {
        fail(key, "a date text");
    }
    return *d;
}

// Lenient about the content only: "soon" gives none, but a number still throws through optText.
std::optional<DateTime> JsonFields::lenientDate(const char *key) const {
    const auto t = optText(key);
    return t ? DateTime::parseIso(*t) : std::nullopt;
}

// None becomes null and an empty list becomes [], so optTextList can tell them apart when reading
// back.
nlohmann::ordered_json json::textList(const std::optional<QStringList> &l) {
    if (!l) {
        return nullptr;
    }
    auto a = nlohmann::ordered_json::array();
    for (const auto &s : *l) {
        a.push_back(s.toStdString());
    }
    return a;
}

} // namespace tolvex
