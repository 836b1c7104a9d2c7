/*
 * Holds the built-in key table as text and parses it once into the Keytab that key lookups use.
 * The literal is raw, so an escape such as \E stays two characters until keytabUnescape decodes it
 * for a matched record. The order of the lines matters: Shift+Insert stops at the pasteSelection
 * line, which stands before Insert +AnyMod, while Control+Insert passes it and sends ESC [ 2 ; 5
 * ~. Likewise, Shift+PgUp on the alternate buffer passes scrollPageUp and sends ESC [ 5 ; 2 ~. A *
 * marks where KeytabInputHandler::insertModifiers puts the modifier digit.
 */
#include "emulator/core/input/Keytab.h"

namespace tolvex::emu {

namespace {

// Conditions: Alt, Control, Shift and AnyMod (any of the three) test the
// modifiers held; NewLine the line-feed mode; AppCuKeys and AppKeyPad the
// application cursor-key and keypad modes; AppScreen the alternate buffer; Mac
// the platform; Ansi is always on and KeyPad never is. First match wins.
constexpr std::string_view builtInText = R"KEYTAB(
keyboard "TolvexPro"

# Escape and tabs
key Escape : "\E"
key Tab -Shift : "\t"
key Tab +Shift+Ansi : "\E[Z"
key Tab +Shift-Ansi : "\t"
key Backtab +Ansi : "\E[Z"
key Backtab -Ansi : "\t"

# Return and Backspace; with Alt, ESC and what the key sends without it (meta sends escape)
key Return -Shift-NewLine : "\r"
key Return -Shift+NewLine : "\r\n"
key Return +Shift : "\EOM"
key Backspace +Alt-Control : "\E\x7f"
key Backspace +Alt+Control : "\E\b"
key Backspace -Control : "\x7f"
key Backspace +Control : "\b"

# Cursor keys: VT52 forms, then the ANSI forms in both cursor-key modes
key Up -Shift-Ansi : "\EA"
key Down -Shift-Ansi : "\EB"
key Right -Shift-Ansi : "\EC"
key Left -Shift-Ansi : "\ED"
key Up -Shift-AnyMod+Ansi+AppCuKeys : "\EOA"
key Down -Shift-AnyMod+Ansi+AppCuKeys : "\EOB"
key Right -Shift-AnyMod+Ansi+AppCuKeys : "\EOC"
key Left -Shift-AnyMod+Ansi+AppCuKeys : "\EOD"
key Up -Shift-AnyMod+Ansi-AppCuKeys : "\E[A"
key Down -Shift-AnyMod+Ansi-AppCuKeys : "\E[B"
key Right -Shift-AnyMod+Ansi-AppCuKeys : "\E[C"
key Left -Shift-AnyMod+Ansi-AppCuKeys : "\E[D"

# Modified cursor keys, as xterm: CSI 1 ; m with m = 1 + Shift 1 + Alt 2 + Control 4
key Up +AnyMod+Ansi : "\E[1;*A"
key Down +AnyMod+Ansi : "\E[1;*B"
key Right +AnyMod+Ansi : "\E[1;*C"
key Left +AnyMod+Ansi : "\E[1;*D"

# Keypad keys
key Up -Shift+Ansi+AppCuKeys+KeyPad : "\EOA"
key Down -Shift+Ansi+AppCuKeys+KeyPad : "\EOB"
key Right -Shift+Ansi+AppCuKeys+KeyPad : "\EOC"
key Left -Shift+Ansi+AppCuKeys+KeyPad : "\EOD"
key Up -Shift+Ansi-AppCuKeys+KeyPad : "\E[A"
key Down -Shift+Ansi-AppCuKeys+KeyPad : "\E[B"
key Right -Shift+Ansi-AppCuKeys+KeyPad : "\E[C"
key Left -Shift+Ansi-AppCuKeys+KeyPad : "\E[D"
key Home +AppCuKeys+KeyPad : "\EOH"
key End +AppCuKeys+KeyPad : "\EOF"
key Home -AppCuKeys+KeyPad : "\E[H"
key End -AppCuKeys+KeyPad : "\E[F"
key Insert +KeyPad : "\E[2~"
key Delete +KeyPad : "\E[3~"
key PgUp -Shift+KeyPad : "\E[5~"
key PgDown -Shift+KeyPad : "\E[6~"
key Clear +KeyPad : "\E[E"
key Enter +NewLine : "\r\n"
key Enter -NewLine : "\r"
key NumEnter +NewLine : "\r\n"
key NumEnter -NewLine : "\r"

# Shift alone with these is the view's own, as in xterm: paste the primary
# selection, and page through the scroll-back of the main buffer
key Insert +Shift-Alt-Control : pasteSelection
key PgUp +Shift-Alt-Control-AppScreen : scrollPageUp
key PgDown +Shift-Alt-Control-AppScreen : scrollPageDown

# Editing keys
key Home -AnyMod-AppCuKeys : "\E[H"
key End -AnyMod-AppCuKeys : "\E[F"
key Home -AnyMod+AppCuKeys : "\EOH"
key End -AnyMod+AppCuKeys : "\EOF"
key Home +AnyMod : "\E[1;*H"
key End +AnyMod : "\E[1;*F"
key Insert -AnyMod : "\E[2~"
key Delete -AnyMod : "\E[3~"
key Insert +AnyMod : "\E[2;*~"
key Delete +AnyMod : "\E[3;*~"
key PgUp -AnyMod : "\E[5~"
key PgDown -AnyMod : "\E[6~"
key PgUp +AnyMod : "\E[5;*~"
key PgDown +AnyMod : "\E[6;*~"

# Function keys
key F1 -AnyMod : "\EOP"
key F2 -AnyMod : "\EOQ"
key F3 -AnyMod : "\EOR"
key F4 -AnyMod : "\EOS"
key F5 -AnyMod : "\E[15~"
key F6 -AnyMod : "\E[17~"
key F7 -AnyMod : "\E[18~"
key F8 -AnyMod : "\E[19~"
key F9 -AnyMod : "\E[20~"
key F10 -AnyMod : "\E[21~"
key F11 -AnyMod : "\E[23~"
key F12 -AnyMod : "\E[24~"
key F1 +AnyMod : "\E[1;*P"
key F2 +AnyMod : "\E[1;*Q"
key F3 +AnyMod : "\E[1;*R"
key F4 +AnyMod : "\E[1;*S"
key F5 +AnyMod : "\E[15;*~"
key F6 +AnyMod : "\E[17;*~"
key F7 +AnyMod : "\E[18;*~"
key F8 +AnyMod : "\E[19;*~"
key F9 +AnyMod : "\E[20;*~"
key F10 +AnyMod : "\E[21;*~"
key F11 +AnyMod : "\E[23;*~"
key F12 +AnyMod : "\E[24;*~"

# Control+Space is NUL, as Control+@
key Space +Control-Alt : "\x00"
key Space +Control+Alt : "\E\x00"
)KEYTAB";

} // namespace

// The view covers a literal with static storage, so it stays valid for the whole run; it shows the
// table before parsing, with comments and escapes as written.
std::string_view defaultKeytabText() { return builtInText; }

// The reference, and the record pointers that Keytab::find hands out from it, stay usable until
// static objects are destroyed at exit.
const Keytab &defaultKeytab() {
    // Built on the first call, and C++ makes concurrent first calls wait for it. A line the parser
    // rejects throws from here, at the first lookup and not at program start, and the next call
    // tries again; after an edit to the table, one lookup is enough to show such an error.
    static const Keytab keytab = Keytab::parse(builtInText);
    return keytab;
}

} // namespace tolvex::emu
