/*
 * Reads a setting's value as a flag, a number or a text, going by the alternative the variant
 * holds. An unsuitable value gives no result instead of an error, so callers choose their own
 * default.
 */
#include "core/model/config_models/ConfigValues.h"

#include <cmath>

namespace tolvex {

std::optional<bool> configFlag(const ConfigValue &value) {
    if (const auto *b = std::get_if<bool>(&value)) {
        return *b;
    }
    return std::nullopt;
}

// A flag is not a number here: true gives none, not 1.
std::optional<double> configNumber(const ConfigValue &value) {
    if (const auto *i = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*i);
    }
    if (const auto *s = std::get_if<QString>(&value)) {
        bool ok = false;
        const double d = s->trimmed().toDouble(&ok);
        // "inf" and "nan" parse, but no setting can use them.
        if (ok && std::isfinite(d)) {
            return d;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> configInteger(const ConfigValue &value) {
    // Returned directly, because a detour through double would round integers beyond 2^53.
    if (const auto *i = std::get_if<std::int64_t>(&value)) {
        return *i;
    }
    if (const auto d = configNumber(value)) {
        // Beyond this range the cast is undefined.
        if (std::abs(*d) < 9.2e18) {
            // The cast cuts toward zero: "2.9" gives 2 and "-2.9" gives -2.
            return static_cast<std::int64_t>(*d);
        }
    }
    return std::nullopt;
}

QString configText(const ConfigValue &value) {
    if (const auto *s = std::get_if<QString>(&value)) {
        return *s;
    }
    if (const auto *b = std::get_if<bool>(&value)) {
        return *b ? QStringLiteral("true") : QStringLiteral("false");
    }
    if (const auto *i = std::get_if<std::int64_t>(&value)) {
        return QString::number(*i);
    }
    return {};
}

} // namespace tolvex
