#pragma once

namespace tolvex::emu {

// The platform key events come from; the Mac records of the key table need `macos`.
enum class TerminalTargetPlatform { unknown, windows, macos };

inline const char *toString(TerminalTargetPlatform p) {
    switch (p) {
    case TerminalTargetPlatform::windows: return "TerminalTargetPlatform.windows";
    case TerminalTargetPlatform::macos: return "TerminalTargetPlatform.macos";
    default: return "TerminalTargetPlatform.unknown";
    }
}

} // namespace tolvex::emu
