#pragma once

#include <QString>
#include <QVector>

namespace tolvex {

// Fold levels for a Markdown text, which the Markdown lexer does not give: a
// heading opens a fold that runs to the next heading of its level or above.
// Lines inside fenced code are never headings.
class MarkdownFolding {
public:
    MarkdownFolding() = delete;

    static constexpr int kBase = 0x400;    // SC_FOLDLEVELBASE
    static constexpr int kHeader = 0x2000; // SC_FOLDLEVELHEADERFLAG
    static constexpr int kNumberMask = 0x0FFF;

    // One level per line (lines split on "\n").
    static QVector<int> levels(const QString &text);
};

} // namespace tolvex
