#include "emulator/core/input/BracketedPaste.h"

namespace tolvex::emu {

namespace {
constexpr std::u32string_view pasteStart = U"\x1b[200~";
constexpr std::u32string_view pasteEnd = U"\x1b[201~";
} // namespace

std::u32string frameBracketedPaste(std::u32string_view text)
{
    std::u32string out;
    out.reserve(text.size() + pasteStart.size() + pasteEnd.size());
    out += pasteStart;
    const size_t bodyStart = out.size();
    // Dropping a marker as soon as the output ends with one also catches the
    // markers that the removal of an inner one would join together.
    for (char32_t c : text) {
        out.push_back(c);
        if (c != U'~' || out.size() - bodyStart < pasteEnd.size())
            continue;
        const std::u32string_view tail = std::u32string_view(out).substr(out.size() - pasteEnd.size());
        if (tail == pasteStart || tail == pasteEnd)
            out.resize(out.size() - pasteEnd.size());
    }
    out += pasteEnd;
    return out;
}

} // namespace tolvex::emu
