#include "emulator/core/escape/ControlFunctions.h"

#include "emulator/core/escape/ControlSequence.h"

#include <array>

namespace tolvex::emu {

// The handlers, named for their mnemonics. A named namespace: short names
// like these would clash with constants of other files in a unity build.
namespace controls {

using Sequence = ControlSequence;

// ---- ESC sequences (final is the byte after ESC and its intermediate) -----
void DECSC(Terminal &t, char32_t) { t.saveCursor(); }
void DECRC(Terminal &t, char32_t) { t.restoreCursor(); }
void IND(Terminal &t, char32_t) { t.index(); }
void NEL(Terminal &t, char32_t) { t.nextLine(); }
void HTS(Terminal &t, char32_t) { t.setTapStop(); }
void RI(Terminal &t, char32_t) { t.reverseIndex(); }
void DECKPAM(Terminal &t, char32_t) { t.setAppKeypadMode(true); }
void DECKPNM(Terminal &t, char32_t) { t.setAppKeypadMode(false); }
void RIS(Terminal &t, char32_t) { t.fullReset(); }
void LS2(Terminal &t, char32_t) { t.lockingShift(2); }
void LS3(Terminal &t, char32_t) { t.lockingShift(3); }
// SCS: the final byte names the character set.
void SCS_G0(Terminal &t, char32_t set) { t.designateCharset(0, set); }
void SCS_G1(Terminal &t, char32_t set) { t.designateCharset(1, set); }
void SCS_G2(Terminal &t, char32_t set) { t.designateCharset(2, set); }
void SCS_G3(Terminal &t, char32_t set) { t.designateCharset(3, set); }
void DECALN(Terminal &t, char32_t) { t.screenAlignment(); }

// ---- Control sequences -----------------------------------------------------
void ICH(Terminal &t, const Sequence &s) { t.insertBlankChars(s.param(0, 1)); }
void CUU(Terminal &t, const Sequence &s) { t.moveCursorY(-s.count()); }
void CUD(Terminal &t, const Sequence &s) { t.moveCursorY(s.count()); }
void CUF(Terminal &t, const Sequence &s) { t.moveCursorX(s.count()); }
void CUB(Terminal &t, const Sequence &s) { t.moveCursorX(-s.count()); }
void CNL(Terminal &t, const Sequence &s) { t.cursorNextLine(s.count()); }
void CPL(Terminal &t, const Sequence &s) { t.cursorPrecedingLine(s.count()); }
void CHA(Terminal &t, const Sequence &s) { t.setCursorX(s.count() - 1); }

// Row and column both given, or the home position.
void CUP(Terminal &t, const Sequence &s) {
    if (s.size() == 2)
        t.setCursor(s[1] - 1, s[0] - 1);
    else
        t.setCursor(0, 0);
}
void HVP(Terminal &t, const Sequence &s) { CUP(t, s); }

void CHT(Terminal &t, const Sequence &s) { t.forwardTab(s.count()); }

// One parameter selects the part; anything else means the default 0.
int selectiveParameter(const Sequence &s) { return s.size() == 1 ? s[0] : 0; }

void ED(Terminal &t, const Sequence &s) {
    switch (selectiveParameter(s)) {
    case 0: t.eraseDisplayBelow(); break;
    case 1: t.eraseDisplayAbove(); break;
    case 2: t.eraseDisplay(); break;
    case 3: t.eraseScrollbackOnly(); break;
    default: break;
    }
}

void EL(Terminal &t, const Sequence &s) {
    switch (selectiveParameter(s)) {
    case 0: t.eraseLineRight(); break;
    case 1: t.eraseLineLeft(); break;
    case 2: t.eraseLine(); break;
    default: break;
    }
}

void IL(Terminal &t, const Sequence &s) { t.insertLines(s.param(0, 1)); }
void DL(Terminal &t, const Sequence &s) { t.deleteLines(s.param(0, 1)); }
void DCH(Terminal &t, const Sequence &s) { t.deleteChars(s.param(0, 1)); }
void SU(Terminal &t, const Sequence &s) { t.scrollUp(s.param(0, 1)); }
void SD(Terminal &t, const Sequence &s) { t.scrollDown(s.param(0, 1)); }
void ECH(Terminal &t, const Sequence &s) { t.eraseChars(s.param(0, 1)); }
void CBT(Terminal &t, const Sequence &s) { t.backTab(s.count()); }
void HPR(Terminal &t, const Sequence &s) { t.moveCursorX(s.count()); }
void REP(Terminal &t, const Sequence &s) { t.repeatPreviousCharacter(s.count()); }

// Only the queries themselves are answered; a reply that comes back as input
// (CSI ? 1 ; 2 c) must not be answered again.
bool isDeviceAttributesQuery(const Sequence &s) { return s.size() == 0 || (s.size() == 1 && s[0] == 0); }
void DA1(Terminal &t, const Sequence &s) {
    if (isDeviceAttributesQuery(s))
        t.sendPrimaryDeviceAttributes();
}
void DA2(Terminal &t, const Sequence &s) {
    if (isDeviceAttributesQuery(s))
        t.sendSecondaryDeviceAttributes();
}
void DA3(Terminal &t, const Sequence &s) {
    if (isDeviceAttributesQuery(s))
        t.sendTertiaryDeviceAttributes();
}

void VPA(Terminal &t, const Sequence &s) { t.setCursorY(s.param(0, 1) - 1); }
void VPR(Terminal &t, const Sequence &s) { t.moveCursorY(s.count()); }

void TBC(Terminal &t, const Sequence &s) {
    // As on the VT100 and in xterm only 0 and 3 mean anything.
    if (s.size() == 1 && s[0] == 3)
        t.clearAllTabStops();
    else if (s.size() == 0 || s[0] == 0)
        t.clearTabStopUnderCursor();
}

void SM(Terminal &t, const Sequence &s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        t.setAnsiMode(s[i], true);
}
void RM(Terminal &t, const Sequence &s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        t.setAnsiMode(s[i], false);
}
void DECSET(Terminal &t, const Sequence &s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        t.setDecPrivateMode(s[i], true);
}
void DECRST(Terminal &t, const Sequence &s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        t.setDecPrivateMode(s[i], false);
}

void SGR(Terminal &t, const Sequence &s) { t.selectGraphicRendition(s); }

void DSR(Terminal &t, const Sequence &s) {
    if (s.size() >= 1 && s[0] == 5)
        t.sendOperatingStatus();
    else if (s.size() >= 1 && s[0] == 6)
        t.sendCursorPosition();
}

void DECSTBM(Terminal &t, const Sequence &s) {
    if (s.size() == 0)
        t.setMargins(0);
    else if (s.size() == 1)
        t.setMargins(s[0] - 1);
    else if (s.size() == 2)
        t.setMargins(s[0] - 1, s[1] - 1);
}

// Window manipulation: 8 ; rows ; columns resizes, 18 reports the size.
void XTWINOPS(Terminal &t, const Sequence &s) {
    if (s.size() == 3 && s[0] == 8)
        t.requestResize(s[2], s[1]);
    else if (s.size() >= 1 && s[0] == 18)
        t.sendSize();
}

} // namespace controls

namespace {

using EscFunction = void (*)(Terminal &, char32_t final);
using CsiFunction = void (*)(Terminal &, const ControlSequence &);

// Stands for every final byte in the ESC table, and for every private marker
// and none in the control-sequence table; an entry naming one exactly wins.
constexpr char32_t kAny = 0xFFFFFFFF;

struct EscEntry {
    char32_t intermediate;
    char32_t final;
    EscFunction function;
};

constexpr EscEntry kEscFunctions[] = {
    {0, U'7', controls::DECSC},     {0, U'8', controls::DECRC},
    {0, U'=', controls::DECKPAM},   {0, U'>', controls::DECKPNM},
    {0, U'D', controls::IND},       {0, U'E', controls::NEL},
    {0, U'H', controls::HTS},       {0, U'M', controls::RI},
    {0, U'c', controls::RIS},       {0, U'n', controls::LS2},
    {0, U'o', controls::LS3},       {U'#', U'8', controls::DECALN}, // ESC # 3-6 (double-size lines) are not drawn
    {U'(', kAny, controls::SCS_G0}, {U')', kAny, controls::SCS_G1},
    {U'*', kAny, controls::SCS_G2}, {U'+', kAny, controls::SCS_G3},
    // ESC - . / (96-character sets), ESC SP F/G (C1 forms) and ESC % G/@
    // (UTF-8 is always on) have nothing to change.
};

struct CsiEntry {
    char32_t marker; // 0 for none, or kAny
    char32_t intermediate;
    char32_t final;
    CsiFunction function;
};

// Most functions act the same whatever the private marker (CSI ; 5 H is CUP
// with the one parameter 5); those that depend on it name it.
constexpr CsiEntry kCsiFunctions[] = {
    {kAny, 0, U'@', controls::ICH},
    {kAny, 0, U'A', controls::CUU},
    {kAny, 0, U'B', controls::CUD},
    {kAny, 0, U'C', controls::CUF},
    {kAny, 0, U'D', controls::CUB},
    {kAny, 0, U'E', controls::CNL},
    {kAny, 0, U'F', controls::CPL},
    {kAny, 0, U'G', controls::CHA},
    {kAny, 0, U'H', controls::CUP},
    {kAny, 0, U'I', controls::CHT},
    {kAny, 0, U'J', controls::ED},
    {kAny, 0, U'K', controls::EL},
    {kAny, 0, U'L', controls::IL},
    {kAny, 0, U'M', controls::DL},
    {kAny, 0, U'P', controls::DCH},
    {kAny, 0, U'S', controls::SU},
    {kAny, 0, U'T', controls::SD},
    {kAny, 0, U'X', controls::ECH},
    {kAny, 0, U'Z', controls::CBT},
    {kAny, 0, U'a', controls::HPR},
    {kAny, 0, U'b', controls::REP},
    {0, 0, U'c', controls::DA1},
    {U'>', 0, U'c', controls::DA2},
    {U'=', 0, U'c', controls::DA3},
    {kAny, 0, U'd', controls::VPA},
    {kAny, 0, U'e', controls::VPR},
    {kAny, 0, U'f', controls::HVP},
    {kAny, 0, U'g', controls::TBC},
    {kAny, 0, U'h', controls::SM},
    {U'?', 0, U'h', controls::DECSET},
    {kAny, 0, U'l', controls::RM},
    {U'?', 0, U'l', controls::DECRST},
    // A private marker (CSI > 4 ; 2 m sets key modifiers elsewhere) is not rendition.
    {0, 0, U'm', controls::SGR},
    {kAny, 0, U'n', controls::DSR},
    {kAny, 0, U'r', controls::DECSTBM},
    {kAny, 0, U't', controls::XTWINOPS},
    // No function with an intermediate is supported (CSI SP q and the like):
    // such sequences are consumed without effect.
};

constexpr char32_t kFirstMarker = 0x3A;
constexpr std::size_t kMarkers = 7; // none, then 0x3A-0x3F
constexpr char32_t kFirstFinal = 0x40;
constexpr std::size_t kFinals = 0x7F - kFirstFinal;

// The sequences without an intermediate, by marker and final byte, so the
// common case is one indexed load.
constexpr auto kCsiByMarkerAndFinal = [] {
    std::array<std::array<CsiFunction, kFinals>, kMarkers> table{};
    // Entries for any marker first, so exact ones overwrite them.
    for (const bool exact : {false, true}) {
        for (const CsiEntry &e : kCsiFunctions) {
            if (e.intermediate != 0 || (e.marker != kAny) != exact)
                continue;
            for (std::size_t m = 0; m < kMarkers; ++m) {
                const char32_t marker = m == 0 ? 0 : kFirstMarker + static_cast<char32_t>(m - 1);
                if (e.marker == kAny || e.marker == marker)
                    table[m][e.final - kFirstFinal] = e.function;
            }
        }
    }
    return table;
}();

CsiFunction findCsi(const ControlSequence &s) {
    if (s.intermediate() == 0) {
        const std::size_t m = s.marker() == 0 ? 0 : s.marker() - kFirstMarker + 1;
        return kCsiByMarkerAndFinal[m][s.final() - kFirstFinal];
    }
    CsiFunction any = nullptr;
    for (const CsiEntry &e : kCsiFunctions) {
        if (e.intermediate != s.intermediate() || e.final != s.final())
            continue;
        if (e.marker == s.marker())
            return e.function;
        if (e.marker == kAny)
            any = e.function;
    }
    return any;
}

} // namespace

void ControlFunctions::dispatchEsc(Terminal &terminal, char32_t intermediate, char32_t final) {
    EscFunction any = nullptr;
    for (const EscEntry &e : kEscFunctions) {
        if (e.intermediate != intermediate)
            continue;
        if (e.final == final) {
            e.function(terminal, final);
            return;
        }
        if (e.final == kAny)
            any = e.function;
    }
    if (any)
        any(terminal, final);
}

void ControlFunctions::dispatchCsi(Terminal &terminal, const ControlSequence &sequence) {
    if (const CsiFunction f = findCsi(sequence))
        f(terminal, sequence);
}

} // namespace tolvex::emu
