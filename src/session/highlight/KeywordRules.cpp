/*
 * Turns stored (pattern, colour) pairs into compiled expressions with paint colours. sync()
 * compares the incoming pairs with those of the last compilation and rebuilds only on a
 * difference, then takes a new stamp. The stamp is how a highlighter notices that lines it has
 * already scanned need another look.
 */
#include "session/highlight/KeywordRules.h"

#include "core/model/HighlightModel.h"

#include <atomic>

namespace tolvex {

namespace {
std::atomic<std::uint64_t> nextRulesStamp{1};
} // namespace

KeywordRules::KeywordRules() { _newStamp(); }

KeywordRules::KeywordRules(const QString &pattern, std::uint32_t foreground, std::uint32_t background) {
    _newStamp();
    _add(pattern, foreground, background);
}

// Relaxed order is enough: the number only has to be unique, and it publishes no other data.
void KeywordRules::_newStamp() { _stamp = nextRulesStamp.fetch_add(1, std::memory_order_relaxed); }

void KeywordRules::_add(const QString &pattern, std::uint32_t foreground, std::uint32_t background) {
    QRegularExpression expression(pattern);
    if (pattern.isEmpty() || !expression.isValid()) {
        return;
    }
    // Compiled here, once, rather than on the first match of a pass.
    expression.optimize();
    _rules.push_back({pattern, std::move(expression), foreground, background});
}

bool KeywordRules::sync(const std::vector<std::shared_ptr<HighlightModel>> &models) {
    std::vector<std::pair<QString, QString>> source;
    source.reserve(models.size());
    for (const auto &m : models) {
        if (m) {
            source.emplace_back(m->regex, m->color);
        }
    }
    // The comparison covers unusable rules too, so a bad pattern that stays the same does not
    // force a compilation on each call.
    if (source == _source) {
        return false;
    }
    _source = std::move(source);
    _rules.clear();
    for (const auto &[pattern, color] : _source) {
        if (const std::optional<std::uint32_t> argb = parseColor(color)) {
            // A rule's alpha cannot be painted: the colour is written opaque.
            _add(pattern, 0xFF000000u | *argb, 0);
        }
    }
    _newStamp();
    return true;
}

std::optional<std::uint32_t> KeywordRules::parseColor(const QString &text) {
    QString hex = text.trimmed();
    if (hex.startsWith(QLatin1Char('#'))) {
        hex = hex.mid(1);
    }
    // Checked before toUInt, which in base 16 would also accept a "0x" prefix or a sign.
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (!digits.match(hex).hasMatch()) {
        return std::nullopt;
    }
    if (hex.size() == 3) {
        // Doubles each digit: "#abc" becomes "aabbcc" and is returned as 0xFFAABBCC.
        hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
    }
    bool ok = false;
    if (hex.size() == 6) {
        const std::uint32_t rgb = hex.toUInt(&ok, 16);
        // The full alpha also keeps black apart from 0, which stands for the default colour in a
        // Rule.
        return ok ? std::optional<std::uint32_t>(0xFF000000u | rgb) : std::nullopt;
    }
    if (hex.size() == 8) {
        const std::uint32_t argb = hex.toUInt(&ok, 16);
        return ok ? std::optional<std::uint32_t>(argb) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace tolvex
