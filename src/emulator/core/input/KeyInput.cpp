/*
 * Answers a key press with code points through a chain of stateless handlers, in which nullopt
 * means that the next one is asked. The table goes first, so its entries override the computed
 * Control and Alt rules; Alt with Control reuses the Control rule on a copy of the event. A key
 * bound to a view command gets no text from the table, so callers fetch the command through
 * KeytabInputHandler::command.
 */
#include "emulator/core/input/KeyInput.h"

#include "emulator/core/input/Keytab.h"

namespace tolvex::emu {

namespace {

const KeytabRecord *findRecord(const TerminalKeyboardEvent &event) {
    const InputModes &m = event.modes;
    // find takes the modifiers as ctrl, alt, shift, unlike the event's shift, ctrl, alt; all are
    // bool, so a swapped pair would compile and match the wrong records.
    return defaultKeytab().find(event.key, event.ctrl, event.alt, event.shift, m.lineFeedMode, m.appCursorKeys,
                                m.appKeypad, m.altBuffer, event.platform == TerminalTargetPlatform::macos);
}

} // namespace

std::optional<std::u32string> KeytabInputHandler::call(const TerminalKeyboardEvent &event) const {
    const KeytabRecord *record = findRecord(event);
    // A command record names something for the view to do, not text to send.
    if (!record || record->action.type != KeytabActionType::input)
        return std::nullopt;
    return insertModifiers(event, record->action.unescapedValue());
}

// Uses the same lookup as call, so one event gets an answer from at most one of the two.
std::optional<std::string> KeytabInputHandler::command(const TerminalKeyboardEvent &event) {
    const KeytabRecord *record = findRecord(event);
    if (!record || record->action.type != KeytabActionType::shortcut)
        return std::nullopt;
    return record->action.value;
}

std::u32string KeytabInputHandler::insertModifiers(const TerminalKeyboardEvent &event, std::u32string text) {
    // The bits give 1 to 7 and so the digits 2 to 8: Control+Up has bits 4 and turns ESC [ 1 ; * A
    // into ESC [ 1 ; 5 A.
    const int bits = (event.shift ? 1 : 0) | (event.alt ? 2 : 0) | (event.ctrl ? 4 : 0);
    if (bits == 0)
        return text;
    const auto digit = char32_t(U'1' + bits);
    for (char32_t &c : text)
        if (c == U'*')
            c = digit;
    return text;
}

std::optional<std::u32string> CtrlInputHandler::call(const TerminalKeyboardEvent &event) const {
    // Alt combinations are left to AltInputHandler, which asks again with Alt cleared.
    if (!event.ctrl || event.alt)
        return std::nullopt;
    if (isLetter(event.key)) {
        if (event.shift)
            return std::nullopt;
        // Needs keyA to keyZ to be consecutive in TerminalKey: C is 2 after A, so Ctrl+C gives 3.
        return std::u32string(1, char32_t(int(event.key) - int(TerminalKey::keyA) + 1));
    }
    // The count of 1 makes NUL a one-character string and not an empty one.
    auto control = [](char32_t c) { return std::optional(std::u32string(1, c)); };
    // As xterm: Ctrl+/ and Ctrl+_ (Shift+-) are US, readline's undo; Ctrl+- too.
    // Ctrl+? (Shift+/) is DEL. The digit row gives the controls a VT220 sends
    // there; Ctrl+@ and Ctrl+^ come as Shift with 2 and 6.
    switch (event.key) {
    case TerminalKey::slash: return control(event.shift ? U'\x7f' : U'\x1f');
    case TerminalKey::minus: return control(U'\x1f');
    case TerminalKey::digit2: return control(U'\0');
    case TerminalKey::digit6: return control(U'\x1e');
    case TerminalKey::digit3: return event.shift ? std::nullopt : control(U'\x1b');
    case TerminalKey::digit4: return event.shift ? std::nullopt : control(U'\x1c');
    case TerminalKey::digit5: return event.shift ? std::nullopt : control(U'\x1d');
    case TerminalKey::digit7: return event.shift ? std::nullopt : control(U'\x1f');
    case TerminalKey::digit8: return event.shift ? std::nullopt : control(U'\x7f');
    case TerminalKey::space: return std::u32string(1, U'\0');
    case TerminalKey::bracketLeft: return event.shift ? std::nullopt : std::optional(std::u32string(1, U'\x1b'));
    case TerminalKey::backslash: return event.shift ? std::nullopt : std::optional(std::u32string(1, U'\x1c'));
    case TerminalKey::bracketRight: return event.shift ? std::nullopt : std::optional(std::u32string(1, U'\x1d'));
    default: return std::nullopt;
    }
}

std::optional<std::u32string> AltInputHandler::call(const TerminalKeyboardEvent &event) const {
    if (!event.alt)
        return std::nullopt;
    // Meta sends escape, as xterm's metaSendsEscape: ESC, then what the key
    // sends without Alt.
    if (event.ctrl) {
        // Alt has to be cleared, or CtrlInputHandler would decline; Alt+Ctrl+C thus gives ESC and
        // 3. The initializers are positional: shift, ctrl, alt.
        const TerminalKeyboardEvent plain{event.key, event.shift, event.ctrl, false, event.modes, event.platform};
        const std::optional<std::u32string> control = CtrlInputHandler().call(plain);
        if (!control)
            return std::nullopt;
        return U'\x1b' + *control;
    }
    const std::optional<char32_t> c = keyCharacter(event.key);
    if (!c)
        return std::nullopt;
    if (isLetter(event.key))
        return std::u32string{U'\x1b', event.shift ? char32_t(*c - U'a' + U'A') : *c};
    // Shifted punctuation depends on the layout; the view sends the typed text.
    if (event.shift)
        return std::nullopt;
    return std::u32string{U'\x1b', *c};
}

CascadeInputHandler::CascadeInputHandler() {
    // Static, because _handlers keeps bare pointers and the handlers have to outlive the cascades
    // built here.
    static const KeytabInputHandler keytab;
    static const CtrlInputHandler ctrl;
    static const AltInputHandler alt;
    _handlers = {&keytab, &ctrl, &alt};
}

// The handlers stay owned by the caller and must outlive this object; an empty list answers
// nothing.
CascadeInputHandler::CascadeInputHandler(std::vector<const TerminalInputHandler *> handlers)
    : _handlers(std::move(handlers)) {}

std::optional<std::u32string> CascadeInputHandler::call(const TerminalKeyboardEvent &event) const {
    for (const TerminalInputHandler *h : _handlers)
        if (auto text = h->call(event))
            return text;
    return std::nullopt;
}

const TerminalInputHandler &defaultInputHandler() {
    static const CascadeInputHandler cascade;
    return cascade;
}

} // namespace tolvex::emu
