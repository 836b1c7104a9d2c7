#pragma once

#include <string>
#include <string_view>

namespace tolvex::emu {

// The text a paste sends while the remote program asked for bracketed paste:
// ESC [ 200 ~, the text, ESC [ 201 ~. Every ESC is removed from the text
// first: pasted text may come from anyone, and with no ESC inside it can form
// no end marker, so it can never end the bracket early and run as typed input.
std::u32string frameBracketedPaste(std::u32string_view text);

} // namespace tolvex::emu
