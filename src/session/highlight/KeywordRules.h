#pragma once

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tolvex {

class HighlightModel;

// The highlight rules compiled for matching: one expression per usable rule,
// in list order. Compiled again only when a rule's pattern or colour changed.
class KeywordRules {
public:
    struct Rule {
        QString pattern;
        QRegularExpression expression;
        std::uint32_t foreground; // ARGB; 0 keeps the cell's colour default
        std::uint32_t background;
    };

    KeywordRules();
    // One rule, compiled at once; no rule when the pattern is empty or invalid.
    KeywordRules(const QString &pattern, std::uint32_t foreground, std::uint32_t background);

    // Takes the rules as stored; true when they differed and were compiled.
    // A rule whose colour or pattern is unusable is left out.
    bool sync(const std::vector<std::shared_ptr<HighlightModel>> &models);

    const std::vector<Rule> &rules() const { return _rules; }
    bool empty() const { return _rules.empty(); }
    // Differs between any two compilations, of this set or another.
    std::uint64_t stamp() const { return _stamp; }

    // A rule's colour as ARGB ("#" optional; 3, 6 or 8 digits, 8 with alpha first).
    static std::optional<std::uint32_t> parseColor(const QString &text);

private:
    void _add(const QString &pattern, std::uint32_t foreground, std::uint32_t background);
    void _newStamp();

    // The stored (pattern, colour) pairs the compilation was made from.
    std::vector<std::pair<QString, QString>> _source;
    std::vector<Rule> _rules;
    std::uint64_t _stamp = 0;
};

} // namespace tolvex
