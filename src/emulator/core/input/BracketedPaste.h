#pragma once

#include <string>
#include <string_view>

namespace tolvex::emu {

// The text a paste sends while the remote program asked for bracketed paste:
// ESC [ 200 ~, the text, ESC [ 201 ~. Every start or end marker inside the text
// is removed first, also one that only forms once another is removed, so
// pasted text can never end the bracket early and be run as typed input.
std::u32string frameBracketedPaste(std::u32string_view text);

} // namespace tolvex::emu
