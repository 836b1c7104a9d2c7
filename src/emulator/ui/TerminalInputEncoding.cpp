// Kept apart from the terminal's header: the encoders' header declares the
// key-event platform type on its own.
#include "emulator/core/input/KeyInput.h"
#include "emulator/ui/TerminalInputWiring.h"

namespace tolvex::emu {

std::optional<std::u32string> encodeKey(TerminalKey key, bool shift, bool alt, bool ctrl, const InputModes &modes) {
    TerminalKeyboardEvent event{key, shift, ctrl, alt, modes};
    return defaultInputHandler().call(event);
}

std::optional<std::u32string> encodeMouse(TerminalMouseButton button, TerminalMouseButtonState state, int column,
                                          int lineIndex, int firstScreenLine, int columns, int rows,
                                          const InputModes &modes) {
    const std::optional<ScreenCell> cell = toScreenCell(column, lineIndex, firstScreenLine, columns, rows);
    if (!cell)
        return std::nullopt;
    return defaultMouseHandler().call(TerminalMouseEvent{button, state, *cell, modes});
}

} // namespace tolvex::emu
