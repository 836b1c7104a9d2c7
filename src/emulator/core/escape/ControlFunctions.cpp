#include "emulator/core/escape/ControlFunctions.h"

#include "emulator/core/escape/ControlSequence.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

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

void DECDSR(Terminal &t, const Sequence &s) {
    if (s.size() >= 1)
        t.sendDecStatusReport(s[0]);
}

// XTSAVE and XTRESTORE: the named private modes, each on its own.
void XTSAVE(Terminal &t, const Sequence &s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        t.saveDecPrivateMode(s[i]);
}
void XTRESTORE(Terminal &t, const Sequence &s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        t.restoreDecPrivateMode(s[i]);
}

// Selective erase: no cell is ever protected here, so it erases as ED and EL.
void DECSED(Terminal &t, const Sequence &s) { ED(t, s); }
void DECSEL(Terminal &t, const Sequence &s) { EL(t, s); }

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

// ---- Operating system commands (the text between ESC ] and its end) --------

// The fields of a command split at ";"; the first is its number.
std::vector<std::u32string_view> oscFields(std::u32string_view text) {
    std::vector<std::u32string_view> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == U';') {
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}

std::optional<int> oscNumber(std::u32string_view field) {
    if (field.empty() || field.size() > 4)
        return std::nullopt;
    int n = 0;
    for (const char32_t c : field) {
        if (c < U'0' || c > U'9')
            return std::nullopt;
        n = n * 10 + static_cast<int>(c - U'0');
    }
    return n;
}

// OSC 4 ; index ; ? … : each queried palette entry. A colour given in place
// of "?" would change the theme, which is the user's: it is ignored.
void OSC4(Terminal &t, const std::vector<std::u32string_view> &fields, bool bel) {
    for (std::size_t i = 1; i + 1 < fields.size(); i += 2)
        if (fields[i + 1] == U"?")
            if (const std::optional<int> index = oscNumber(fields[i]))
                t.sendPaletteColor(*index, bel);
}

// OSC 10 / 11 / 12 ; ? : foreground, background, cursor colour; as in xterm
// each further field is the next of them (OSC 10 ; ? ; ? asks for 10 and 11).
void OSC10(Terminal &t, const std::vector<std::u32string_view> &fields, int first, bool bel) {
    for (std::size_t i = 1; i < fields.size() && first + static_cast<int>(i) - 1 <= 12; ++i)
        if (fields[i] == U"?")
            t.sendDynamicColor(first + static_cast<int>(i) - 1, bel);
}

} // namespace controls

namespace {

using EscFunction = void (*)(Terminal &, char32_t final);
using CsiFunction = void (*)(Terminal &, const ControlSequence &);

// Stands for every final byte in the ESC table; an entry naming one exactly wins.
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
    char32_t marker; // 0 for none
    char32_t intermediate;
    char32_t final;
    CsiFunction function;
};

// A function is found only under the private marker and intermediate it is
// listed with: CSI ? 1001 r restores a mode and must never set the margins,
// and CSI > 4 ; 2 m sets key modifiers elsewhere, not the rendition.
constexpr CsiEntry kCsiFunctions[] = {
    {0, 0, U'@', controls::ICH},
    {0, 0, U'A', controls::CUU},
    {0, 0, U'B', controls::CUD},
    {0, 0, U'C', controls::CUF},
    {0, 0, U'D', controls::CUB},
    {0, 0, U'E', controls::CNL},
    {0, 0, U'F', controls::CPL},
    {0, 0, U'G', controls::CHA},
    {0, 0, U'H', controls::CUP},
    {0, 0, U'I', controls::CHT},
    {0, 0, U'J', controls::ED},
    {U'?', 0, U'J', controls::DECSED},
    {0, 0, U'K', controls::EL},
    {U'?', 0, U'K', controls::DECSEL},
    {0, 0, U'L', controls::IL},
    {0, 0, U'M', controls::DL},
    {0, 0, U'P', controls::DCH},
    {0, 0, U'S', controls::SU},
    {0, 0, U'T', controls::SD},
    {0, 0, U'X', controls::ECH},
    {0, 0, U'Z', controls::CBT},
    {0, 0, U'a', controls::HPR},
    {0, 0, U'b', controls::REP},
    {0, 0, U'c', controls::DA1},
    {U'>', 0, U'c', controls::DA2},
    {U'=', 0, U'c', controls::DA3},
    {0, 0, U'd', controls::VPA},
    {0, 0, U'e', controls::VPR},
    {0, 0, U'f', controls::HVP},
    {0, 0, U'g', controls::TBC},
    {0, 0, U'h', controls::SM},
    {U'?', 0, U'h', controls::DECSET},
    {0, 0, U'l', controls::RM},
    {U'?', 0, U'l', controls::DECRST},
    {0, 0, U'm', controls::SGR},
    {0, 0, U'n', controls::DSR},
    {U'?', 0, U'n', controls::DECDSR},
    {0, 0, U'r', controls::DECSTBM},
    {U'?', 0, U'r', controls::XTRESTORE},
    {U'?', 0, U's', controls::XTSAVE},
    {0, 0, U't', controls::XTWINOPS},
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
    for (const CsiEntry &e : kCsiFunctions) {
        if (e.intermediate != 0)
            continue;
        const std::size_t m = e.marker == 0 ? 0 : e.marker - kFirstMarker + 1;
        table[m][e.final - kFirstFinal] = e.function;
    }
    return table;
}();

CsiFunction findCsi(const ControlSequence &s) {
    if (s.intermediate() == 0) {
        const std::size_t m = s.marker() == 0 ? 0 : s.marker() - kFirstMarker + 1;
        return kCsiByMarkerAndFinal[m][s.final() - kFirstFinal];
    }
    for (const CsiEntry &e : kCsiFunctions)
        if (e.intermediate == s.intermediate() && e.marker == s.marker() && e.final == s.final())
            return e.function;
    return nullptr;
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

void ControlFunctions::dispatchOsc(Terminal &terminal, std::u32string_view text, bool bel) {
    // Titles and the rest are not kept: only the colour queries are answered.
    const std::optional<int> code = controls::oscNumber(text.substr(0, text.find(U';')));
    if (code == 4)
        controls::OSC4(terminal, controls::oscFields(text), bel);
    else if (code >= 10 && code <= 12)
        controls::OSC10(terminal, controls::oscFields(text), *code, bel);
}

void ControlFunctions::dispatchCsi(Terminal &terminal, const ControlSequence &sequence) {
    if (const CsiFunction f = findCsi(sequence))
        f(terminal, sequence);
}

} // namespace tolvex::emu
