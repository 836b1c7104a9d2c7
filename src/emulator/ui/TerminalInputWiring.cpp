#include "emulator/ui/TerminalInputWiring.h"

#include "emulator/core/Terminal.h"

namespace tolvex::emu {

void installDefaultInputHandlers(Terminal &terminal) {
    if (!terminal.keyHandler) {
        terminal.keyHandler = [](TerminalKey key, bool shift, bool alt, bool ctrl, const InputModes &modes) {
            return encodeKey(key, shift, alt, ctrl, modes);
        };
    }
    if (!terminal.mouseHandler) {
        Terminal *t = &terminal;
        terminal.mouseHandler = [t](TerminalMouseButton button, TerminalMouseButtonState state, CellOffset position,
                                    int /*screenRow*/, const InputModes &modes) {
            return encodeMouse(button, state, position.x, position.y, t->buffer().scrollBack(), t->width(), t->height(),
                               modes);
        };
    }
}

} // namespace tolvex::emu
