#pragma once

#include "emulator/core/input/TerminalKey.h"

#include <Qt>

#include <optional>

class QKeyEvent;

namespace tolvex::emu {

// The terminal key of a toolkit key; keypad keys are told apart by the keypad
// modifier. None for keys the terminal has no value for (shifted punctuation
// such as "!" among them: those reach the terminal as typed text).
std::optional<TerminalKey> keyToTerminalKey(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
std::optional<TerminalKey> keyToTerminalKey(const QKeyEvent &event);

} // namespace tolvex::emu
