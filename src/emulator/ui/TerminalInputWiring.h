#pragma once

#include "emulator/core/input/InputModes.h"
#include "emulator/core/input/MouseInput.h"
#include "emulator/core/input/TerminalKey.h"

#include <optional>
#include <string>

namespace tolvex::emu {

class Terminal;

// Plugs the default key cascade and mouse handlers into a terminal whose
// handlers are not set yet, so keyInput and mouseInput answer.
void installDefaultInputHandlers(Terminal &terminal);

std::optional<std::u32string> encodeKey(TerminalKey key, bool shift, bool alt, bool ctrl, const InputModes &modes);
// lineIndex counts the buffer's lines with the scroll-back; firstScreenLine is
// the index of the screen's top line. A line in the scroll-back is never reported.
std::optional<std::u32string> encodeMouse(TerminalMouseButton button, TerminalMouseButtonState state, int column,
                                          int lineIndex, int firstScreenLine, int columns, int rows,
                                          const InputModes &modes);

} // namespace tolvex::emu
