#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace tolvex {

// The probes' documents: an ordered JSON that tells integers from reals.
using MonitorJson = nlohmann::ordered_json;

class MonitorParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace monitor_json {
inline bool isAbsent(const MonitorJson &o, const char *key) { return !o.contains(key) || o.at(key).is_null(); }

// Text or absent/null; another type fails.
inline std::optional<QString> optText(const MonitorJson &o, const char *key) {
    if (isAbsent(o, key)) {
        return std::nullopt;
    }
    const auto &v = o.at(key);
    if (!v.is_string()) {
        throw MonitorParseError(std::string("'") + key + "' is not a text");
    }
    return QString::fromStdString(v.get<std::string>());
}

// Integer or absent/null; another type fails.
inline std::optional<qint64> optInt(const MonitorJson &o, const char *key) {
    if (isAbsent(o, key)) {
        return std::nullopt;
    }
    const auto &v = o.at(key);
    if (!v.is_number_integer()) {
        throw MonitorParseError(std::string("'") + key + "' is not an integer");
    }
    return v.get<qint64>();
}

// A number (integer or real) that must be there.
inline double number(const MonitorJson &o, const char *key) {
    if (!o.contains(key) || !o.at(key).is_number()) {
        throw MonitorParseError(std::string("'") + key + "' is missing or not a number");
    }
    return o.at(key).get<double>();
}

inline MonitorJson orNull(const std::optional<QString> &v) {
    return v ? MonitorJson(v->toStdString()) : MonitorJson(nullptr);
}
inline MonitorJson orNull(const std::optional<qint64> &v) { return v ? MonitorJson(*v) : MonitorJson(nullptr); }
} // namespace monitor_json

} // namespace tolvex
