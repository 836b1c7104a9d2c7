#pragma once

#include "emulator/ui/TerminalTheme.h"

namespace tolvex {

// The terminal's colours while no terminal theme is named: the application's
// background and text colours over a fixed sixteen-colour palette.
emu::TerminalTheme builtInTerminalTheme();

} // namespace tolvex
