/*
 * Defines the key values from one list macro, which is expanded several times with a different X:
 * into the enum, into the key count, and into the name and label tables of the source file. Since
 * each expansion walks the same list in the same order, a key's enum value is also its index in
 * those tables, and a new key needs just one new entry. charToTerminalKey and keyCharacter work in
 * opposite directions over the labels, but case is lost on the way: "A" gives keyA, and keyA gives
 * "a".
 */
#pragma once

#include <optional>
#include <string_view>

namespace tolvex::emu {

// The terminal's own key values, independent of any toolkit. The view maps its
// toolkit's keys onto these. X(name, label): label is the one-character text a
// key is the label of (letters, digits and main-keyboard punctuation), else "".
// The letters must stay consecutive and in alphabetical order: the Control and
// Alt rules compute with them.
#define TOLVEX_TERMINAL_KEYS(X)                                                                    \
    X(keyA, "A") X(keyB, "B") X(keyC, "C") X(keyD, "D") X(keyE, "E") X(keyF, "F") X(keyG, "G")     \
    X(keyH, "H") X(keyI, "I") X(keyJ, "J") X(keyK, "K") X(keyL, "L") X(keyM, "M") X(keyN, "N")     \
    X(keyO, "O") X(keyP, "P") X(keyQ, "Q") X(keyR, "R") X(keyS, "S") X(keyT, "T") X(keyU, "U")     \
    X(keyV, "V") X(keyW, "W") X(keyX, "X") X(keyY, "Y") X(keyZ, "Z")                               \
    X(digit0, "0") X(digit1, "1") X(digit2, "2") X(digit3, "3") X(digit4, "4") X(digit5, "5")      \
    X(digit6, "6") X(digit7, "7") X(digit8, "8") X(digit9, "9")                                    \
    X(enter, "") X(escape, "") X(backspace, "") X(tab, "") X(space, "") X(insert, "")              \
    X(deleteKey, "") X(home, "") X(end, "") X(pageUp, "") X(pageDown, "") X(arrowUp, "")           \
    X(arrowDown, "") X(arrowLeft, "") X(arrowRight, "")                                            \
    X(minus, "-") X(equal, "=") X(bracketLeft, "[") X(bracketRight, "]") X(backslash, "\\")        \
    X(semicolon, ";") X(quote, "'") X(backquote, "`") X(comma, ",") X(period, ".") X(slash, "/")   \
    X(intlBackslash, "") X(intlRo, "") X(intlYen, "")                                              \
    X(f1, "") X(f2, "") X(f3, "") X(f4, "") X(f5, "") X(f6, "") X(f7, "") X(f8, "") X(f9, "")      \
    X(f10, "") X(f11, "") X(f12, "") X(f13, "") X(f14, "") X(f15, "") X(f16, "") X(f17, "")        \
    X(f18, "") X(f19, "") X(f20, "") X(f21, "") X(f22, "") X(f23, "") X(f24, "")                   \
    X(capsLock, "") X(numLock, "") X(scrollLock, "") X(printScreen, "") X(pause, "")               \
    X(contextMenu, "") X(power, "") X(suspend, "") X(resume, "") X(sleep, "") X(wakeUp, "")        \
    X(logOff, "") X(fnLock, "") X(fn, "")                                                          \
    X(shift, "") X(control, "") X(alt, "") X(meta, "") X(shiftLeft, "") X(shiftRight, "")          \
    X(controlLeft, "") X(controlRight, "") X(altLeft, "") X(altRight, "") X(metaLeft, "")          \
    X(metaRight, "") X(hyper, "") X(superKey, "")                                                  \
    X(numpad0, "") X(numpad1, "") X(numpad2, "") X(numpad3, "") X(numpad4, "") X(numpad5, "")      \
    X(numpad6, "") X(numpad7, "") X(numpad8, "") X(numpad9, "") X(numpadDecimal, "")               \
    X(numpadDivide, "") X(numpadMultiply, "") X(numpadSubtract, "") X(numpadAdd, "")               \
    X(numpadEnter, "") X(numpadEqual, "") X(numpadComma, "") X(numpadParenLeft, "")                \
    X(numpadParenRight, "")                                                                        \
    X(kanaMode, "") X(convert, "") X(nonConvert, "") X(lang1, "") X(lang2, "") X(lang3, "")        \
    X(lang4, "") X(lang5, "")                                                                      \
    X(open, "") X(help, "") X(select, "") X(again, "") X(undo, "") X(redo, "") X(cut, "")          \
    X(copy, "") X(paste, "") X(find, "") X(abort, "") X(props, "") X(newKey, "") X(close, "")      \
    X(save, "") X(print, "") X(spellCheck, "")                                                     \
    X(audioVolumeMute, "") X(audioVolumeUp, "") X(audioVolumeDown, "") X(mediaPlay, "")            \
    X(mediaPause, "") X(mediaPlayPause, "") X(mediaStop, "") X(mediaRecord, "")                    \
    X(mediaFastForward, "") X(mediaRewind, "") X(mediaTrackNext, "") X(mediaTrackPrevious, "")     \
    X(mediaLast, "") X(eject, "") X(closedCaptionToggle, "") X(info, "") X(exit, "")               \
    X(channelUp, "") X(channelDown, "") X(brightnessUp, "") X(brightnessDown, "")                  \
    X(speechInputToggle, "")                                                                       \
    X(launchPhone, "") X(launchWordProcessor, "") X(launchSpreadsheet, "") X(launchMail, "")       \
    X(launchContacts, "") X(launchCalendar, "") X(launchControlPanel, "")                          \
    X(launchScreenSaver, "") X(launchAssistant, "")                                                \
    X(browserSearch, "") X(browserHome, "") X(browserBack, "") X(browserForward, "")               \
    X(browserStop, "") X(browserRefresh, "") X(browserFavorites, "") X(zoomIn, "")                 \
    X(zoomOut, "") X(zoomToggle, "") X(mailReply, "") X(mailForward, "") X(mailSend, "")           \
    X(gameButton1, "") X(gameButton2, "") X(gameButton3, "") X(gameButton4, "")                    \
    X(gameButton5, "") X(gameButton6, "") X(gameButton7, "") X(gameButton8, "")                    \
    X(gameButton9, "") X(gameButton10, "") X(gameButton11, "") X(gameButton12, "")                 \
    X(gameButton13, "") X(gameButton14, "") X(gameButton15, "") X(gameButton16, "")                \
    X(gameButtonA, "") X(gameButtonB, "") X(gameButtonC, "") X(gameButtonLeft1, "")                \
    X(gameButtonLeft2, "") X(gameButtonRight1, "") X(gameButtonRight2, "") X(gameButtonMode, "")   \
    X(gameButtonSelect, "") X(gameButtonStart, "") X(gameButtonThumbLeft, "")                      \
    X(gameButtonThumbRight, "") X(gameButtonX, "") X(gameButtonY, "") X(gameButtonZ, "")           \
    /* Named only by the key table; no toolkit key maps to them. */                                \
    X(returnKey, "") X(backtab, "") X(numpadClear, "")

// An entry becomes an enumerator without an explicit value, so the values count up from 0 in list
// order: keyA is 0, keyZ 25, digit0 26 and enter 36. Inserting an entry shifts the values of those
// after it, so a number kept outside the program would then mean another key. A zero-initialised
// TerminalKey is keyA, not "no key"; that is why the lookups return an optional. The label is not
// used in this expansion.
enum class TerminalKey {
#define TOLVEX_KEY_ENUM(name, label) name,
    TOLVEX_TERMINAL_KEYS(TOLVEX_KEY_ENUM)
#undef TOLVEX_KEY_ENUM
};

// Each entry expands to +1, so the initialiser reads 0 +1 +1 and so on, and the sum follows the
// list by itself. It is a compile-time constant, as the array sizes built on it require. The valid
// values run from 0 to terminalKeyCount - 1, the last being numpadClear.
inline constexpr int terminalKeyCount = 0
#define TOLVEX_KEY_COUNT(name, label) +1
    TOLVEX_TERMINAL_KEYS(TOLVEX_KEY_COUNT)
#undef TOLVEX_KEY_COUNT
    ;

// An entry slipped in between keyM and keyN would make the difference 26 and stop the build. This
// matters because key minus keyA is taken as a letter's place in the alphabet, 2 for keyC. The
// check sees just the two ends, so the order of the letters between them has to be kept by hand in
// the list.
static_assert(int(TerminalKey::keyZ) - int(TerminalKey::keyA) == 25, "letters must be consecutive");

// "TerminalKey.arrowUp"; for diagnostics only.
std::string_view toString(TerminalKey key);

// The key whose label a one-character text is, in either case ("a" and "A" give
// keyA); none for any text that is not exactly one code point or labels no key.
std::optional<TerminalKey> charToTerminalKey(std::u32string_view text);

// The character a key types without Shift ("a" for keyA, "." for period);
// none for keys without a label.
std::optional<char32_t> keyCharacter(TerminalKey key);

inline bool isLetter(TerminalKey key)
{
    // One range test is enough because the letters form an unbroken block; digit0 follows directly
    // after keyZ and is already outside. When this holds, the key's distance from keyA lies
    // between 0 and 25.
    return key >= TerminalKey::keyA && key <= TerminalKey::keyZ;
}

} // namespace tolvex::emu
