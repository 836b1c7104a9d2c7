/*
 * Wraps pasted text between the start and end markers, copying it one code point at a time and
 * dropping each ESC; empty text still yields both markers.
 */
#include "emulator/core/input/BracketedPaste.h"

namespace tolvex::emu {

namespace {
constexpr std::u32string_view pasteStart = U"\x1b[200~";
constexpr std::u32string_view pasteEnd = U"\x1b[201~";
} // namespace

std::u32string frameBracketedPaste(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size() + pasteStart.size() + pasteEnd.size());
    out += pasteStart;
    for (char32_t c : text) {
        if (c != U'\x1b')
            out.push_back(c);
    }
    out += pasteEnd;
    return out;
}

} // namespace tolvex::emu
