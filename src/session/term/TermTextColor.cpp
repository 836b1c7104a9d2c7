// Keyword recolouring: matches of a pattern in the buffer's text get new colour words.
#include "emulator/core/Terminal.h"
#include "session/term/KeywordHighlighter.h"
#include "session/term/TermModel.h"

namespace tolvex {

void TermModel::changeTextColorExp(const QString &pattern, std::uint32_t foreground, std::uint32_t background) {
    const KeywordRules rule(pattern, foreground, background);
    if (rule.empty()) {
        return;
    }
    emu::Buffer &buffer = terminal->buffer();
    bool changed = false;
    for (int y = 0; y < buffer.height(); ++y) {
        changed = KeywordHighlighter::recolorLine(*buffer.lines().get(y), rule) || changed;
    }
    if (changed) {
        terminal->write(std::u32string_view()); // an empty write: the view repaints
    }
}

bool TermModel::highlightKeywords(const KeywordRules &rules, std::optional<KeywordHighlighter::Rows> only) {
    if (!highlighter.apply(*terminal, rules, only)) {
        return false;
    }
    terminal->write(std::u32string_view());
    return true;
}

} // namespace tolvex
