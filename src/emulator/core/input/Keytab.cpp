/*
 * Parses the text of a key table into records and finds the one that answers a key press.
 * tokenizeKeytab cuts the text into lines and tokens, KeytabParser::addTokens checks their
 * sequence and resolves the names, and Keytab::parse runs both. Malformed lines raise
 * TokenizeError with a line number, unknown keys and conditions raise ParseError. Records keep the
 * order of the text, because Keytab::find returns the first match. Action texts are stored as
 * written, and KeytabAction::unescapedValue decodes them on request.
 */
#include "emulator/core/input/Keytab.h"

#include <unordered_map>

namespace tolvex::emu {

namespace {

// The order has to match KeytabCondition: conditionFromName casts an index of this array to the
// enum, and KeytabRecord::toString uses the enum's position to pick the name.
constexpr std::array<std::string_view, keytabConditionCount> conditionNames = {
    "Alt", "Control", "Shift", "AnyMod", "Ansi", "AppScreen", "KeyPad", "AppCuKeys", "AppKeyPad", "NewLine", "Mac"};

// Indexed by the value of KeytabTokenType, so a new token type needs its name at the same
// position.
constexpr std::array<std::string_view, 8> tokenTypeNames = {"keyboard", "keyDefine", "keyName", "modeStatus",
                                                            "mode",     "colon",     "input",   "shortcut"};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
// Used to trim whole lines; it includes the carriage return, so text with CR LF line ends parses
// like text with LF alone. Inside a line only isBlank separates words.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string lineError(const char *what, int lineNo) {
    return std::string(what) + " (line " + std::to_string(lineNo) + ")";
}

// One line of the table text and a read position.
class LineReader {
public:
    // Keeps a view and no copy, so the text must outlive the reader.
    LineReader(std::string_view line, int lineNo) : _line(line), _lineNo(lineNo) {}

    // At the end of the line this is nullopt, which equals no character. Tests such as take() !=
    // '"' therefore also catch a line that stops too early, without a separate end check.
    std::optional<char> peek() const { return _pos < _line.size() ? std::optional<char>(_line[_pos]) : std::nullopt; }
    std::optional<char> take() {
        auto c = peek();
        if (c)
            ++_pos;
        return c;
    }
    void skipWhitespace() {
        while (_pos < _line.size() && isBlank(_line[_pos]))
            ++_pos;
    }
    // Returns an empty string and does not move when no word character follows. For a key name
    // that surfaces later, as an unknown key in addTokens.
    std::string readString() {
        const size_t start = _pos;
        while (_pos < _line.size() && isWordChar(_line[_pos]))
            ++_pos;
        return std::string(_line.substr(start, _pos - start));
    }
    // Leaves the closing quote for readQuoted, which throws if the line ended instead. Escapes are
    // copied undecoded.
    std::string readUntilQuote() {
        const size_t start = _pos;
        while (_pos < _line.size() && _line[_pos] != '"')
            ++_pos;
        return std::string(_line.substr(start, _pos - start));
    }
    std::string readQuoted() {
        skipWhitespace();
        if (take() != '"')
            throw TokenizeError(lineError("expected a quoted text", _lineNo));
        std::string text = readUntilQuote();
        if (take() != '"')
            throw TokenizeError(lineError("unterminated quoted text", _lineNo));
        return text;
    }
    int lineNo() const { return _lineNo; }

private:
    std::string_view _line;
    size_t _pos = 0;
    int _lineNo;
};

// Splits one line that is already trimmed and free of comments. For example, key Up +AnyMod+Ansi :
// "\E[1;*A" gives keyDefine, keyName Up, modeStatus +, mode AnyMod, modeStatus +, mode Ansi, colon
// and input. Names are not checked here; that is the work of addTokens.
void tokenizeLine(LineReader &r, std::vector<KeytabToken> &out, bool keyboardLine) {
    const std::string word = r.readString();
    if (keyboardLine) {
        if (word != "keyboard")
            throw TokenizeError(lineError("expected \"keyboard\"", r.lineNo()));
        out.push_back({KeytabTokenType::keyboard, word});
        r.skipWhitespace();
        out.push_back({KeytabTokenType::input, r.readQuoted()});
        return;
    }
    if (word != "key")
        throw TokenizeError(lineError("expected \"key\"", r.lineNo()));
    out.push_back({KeytabTokenType::keyDefine, word});
    r.skipWhitespace();
    out.push_back({KeytabTokenType::keyName, r.readString()});
    r.skipWhitespace();
    // Blanks may stand between conditions but not between a sign and its name: with "+ Shift" the
    // name is read as empty, the loop ends at the S, and the missing colon throws.
    while (r.peek() == '+' || r.peek() == '-') {
        out.push_back({KeytabTokenType::modeStatus, std::string(1, *r.take())});
        out.push_back({KeytabTokenType::mode, r.readString()});
        r.skipWhitespace();
    }
    if (r.take() != ':')
        throw TokenizeError(lineError("expected \":\"", r.lineNo()));
    out.push_back({KeytabTokenType::colon, ":"});
    r.skipWhitespace();
    // The quote alone decides the kind of action: quoted is text to send, a bare word is a command
    // for the view.
    if (r.peek() == '"')
        out.push_back({KeytabTokenType::input, r.readQuoted()});
    else
        out.push_back({KeytabTokenType::shortcut, r.readString()});
}

class TokensReader {
public:
    // Refers to the caller's vector, and peek and take return pointers into it, so the vector must
    // stay alive and unchanged while reading.
    explicit TokensReader(const std::vector<KeytabToken> &tokens) : _tokens(tokens) {}
    const KeytabToken *peek() const { return _pos < _tokens.size() ? &_tokens[_pos] : nullptr; }
    const KeytabToken *take() {
        auto t = peek();
        if (t)
            ++_pos;
        return t;
    }
    // Takes the next token, which must be of `type`.
    const KeytabToken &expect(KeytabTokenType type, const char *what) {
        const KeytabToken *t = take();
        if (!t || t->type != type)
            throw ParseError(what);
        return *t;
    }

private:
    const std::vector<KeytabToken> &_tokens;
    size_t _pos = 0;
};

// The comparison is exact and case-sensitive; nullopt lets the caller name the unknown condition
// in its error.
std::optional<KeytabCondition> conditionFromName(std::string_view name) {
    for (size_t i = 0; i < conditionNames.size(); ++i)
        if (conditionNames[i] == name)
            return KeytabCondition(i);
    return std::nullopt;
}

// Malformed input never fails: a byte that starts no complete sequence becomes U+FFFD and decoding
// resumes at the very next byte. The bytes E2 82 AC give 2, then 0x82, then 0x20AC; with AC cut
// off, E2 and 82 give one U+FFFD each.
std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The leading bits give the length: 110 means 2 bytes, 1110 means 3, 11110 means 4. A
        // stray continuation byte gets 0 and is treated as malformed.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
        // Checked before the loop, so that a sequence cut off at the end is not read past the
        // string.
        bool ok = len > 0 && i + size_t(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + size_t(k)]);
            ok = (c >> 6) == 2;
            cp = (cp << 6) | (c & 0x3f);
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(len);
    }
    return out;
}

// Goes once from left to right and does not search the inserted text again. The text in from must
// not be empty, since it would be found at the same position for ever.
void replaceAll(std::u32string &text, std::u32string_view from, std::u32string_view to) {
    std::u32string out;
    size_t pos = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::u32string::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out.append(to);
    }
    // Even a hit at index 0 moves pos past it, so 0 here means there was no hit and the text can
    // stay as it is.
    if (pos == 0)
        return;
    out.append(text, pos);
    text = std::move(out);
}

int hexValue(char32_t c) {
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (c >= U'a' && c <= U'f')
        return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return int(c - U'A') + 10;
    return -1;
}

// Replaces \x and exactly two hex digits by one code point: \x7f gives 7 * 16 + 15 = 127. With
// fewer digits the backslash is copied and the rest is read as plain text.
void replaceHexEscapes(std::u32string &text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\\' && i + 3 < text.size() && text[i + 1] == U'x') {
            const int hi = hexValue(text[i + 2]), lo = hexValue(text[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char32_t(hi * 16 + lo));
                // Together with the loop's own step this passes the four characters of the escape.
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    text = std::move(out);
}

// A free condition accepts both values, a required one only true and a forbidden one only false.
bool conditionHolds(KeytabConditionState state, bool value) {
    return state == KeytabConditionState::free || (state == KeytabConditionState::required) == value;
}

} // namespace

std::string KeytabToken::toString() const { return std::string(tokenTypeNames[size_t(type)]) + "<" + text + ">"; }

// Only text to send has escapes; a command name is just decoded from UTF-8.
std::u32string KeytabAction::unescapedValue() const {
    return type == KeytabActionType::input ? keytabUnescape(value) : decodeUtf8(value);
}

std::string KeytabAction::toString() const {
    if (type != KeytabActionType::input)
        return value;
    std::string s = "\"";
    s += value;
    s += '"';
    return s;
}

// Conditions come out in the order of the enum and not as typed: Insert +Shift-Alt-Control prints
// as Insert -Alt-Control+Shift.
std::string KeytabRecord::toString() const {
    std::string s = keyName + " ";
    for (size_t i = 0; i < conditions.size(); ++i) {
        if (conditions[i] == KeytabConditionState::free)
            continue;
        s += conditions[i] == KeytabConditionState::required ? '+' : '-';
        s += conditionNames[i];
    }
    return s + " : " + action.toString();
}

std::string Keytab::toString() const {
    std::string s = "keyboard \"";
    s += _name.value_or("");
    s += '"';
    for (const auto &r : _records) {
        s += '\n';
        s += r.toString();
    }
    return s;
}

// The tokens own their text, so they do not depend on the argument's lifetime. Lines that start
// with neither keyword are skipped without an error, but still count in the line numbers of later
// messages.
std::vector<KeytabToken> tokenizeKeytab(std::string_view text) {
    std::vector<KeytabToken> tokens;
    int lineNo = 0;
    size_t start = 0;
    // Runs once more when the text ends with a newline, for an empty last line. After the last
    // line start is size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;

        while (!line.empty() && isSpace(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && isSpace(line.back()))
            line.remove_suffix(1);
        // A "#" starts a comment even inside a quoted text.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        if (line.empty())
            continue;
        const bool keyboardLine = line.starts_with("keyboard ");
        if (!keyboardLine && !line.starts_with("key "))
            continue;
        LineReader reader(line, lineNo);
        tokenizeLine(reader, tokens, keyboardLine);
    }
    return tokens;
}

// Adds to what the parser already holds: records are appended and a later keyboard line replaces
// the name. A throw leaves the records completed before it in place.
void KeytabParser::addTokens(const std::vector<KeytabToken> &tokens) {
    TokensReader r(tokens);
    while (const KeytabToken *t = r.peek()) {
        if (t->type == KeytabTokenType::keyboard) {
            r.take();
            _keytab._name = r.expect(KeytabTokenType::input, "keyboard name expected").text;
            continue;
        }
        if (t->type != KeytabTokenType::keyDefine)
            throw ParseError("key definition expected");
        r.take();

        KeytabRecord record;
        record.keyName = r.expect(KeytabTokenType::keyName, "key name expected").text;
        const auto key = keytabKeyFromName(record.keyName);
        if (!key)
            throw ParseError("unknown key name: " + record.keyName);
        record.key = *key;

        while (r.peek() && r.peek()->type == KeytabTokenType::modeStatus) {
            const std::string status = r.take()->text;
            if (status != "+" && status != "-")
                throw ParseError("condition must start with + or -");
            const std::string &name = r.expect(KeytabTokenType::mode, "condition name expected").text;
            const auto condition = conditionFromName(name);
            if (!condition)
                throw ParseError("unknown condition: " + name);
            // A condition given twice keeps its last sign.
            record.conditions[size_t(*condition)] =
                status == "+" ? KeytabConditionState::required : KeytabConditionState::forbidden;
        }
        r.expect(KeytabTokenType::colon, "\":\" expected");
        const KeytabToken *action = r.take();
        if (!action || (action->type != KeytabTokenType::input && action->type != KeytabTokenType::shortcut))
            throw ParseError("action expected");
        record.action = {action->type == KeytabTokenType::input ? KeytabActionType::input : KeytabActionType::shortcut,
                         action->text};
        // Appending keeps the order of the table, on which the first-match rule of find depends.
        _keytab._records.push_back(std::move(record));
    }
}

Keytab Keytab::parse(std::string_view text) {
    KeytabParser parser;
    parser.addTokens(tokenizeKeytab(text));
    return parser.result();
}

// Returns a pointer into _records, valid while this table lives and its records do not change, or
// null when nothing matches. The neighbouring bool parameters are easy to swap, so check their
// order at each call.
const KeytabRecord *Keytab::find(TerminalKey key, bool ctrl, bool alt, bool shift, bool newLineMode, bool appCursorKeys,
                                 bool appKeyPad, bool appScreen, bool macos) const {
    using C = KeytabCondition;
    using S = KeytabConditionState;
    for (const KeytabRecord &r : _records) {
        if (r.key != key)
            continue;
        // AnyMod, when set, overrides what the record says of each modifier.
        const S anyMod = r.condition(C::anyMod);
        if (anyMod != S::free) {
            // With Control+Up, a line with -Shift-AnyMod fails here, as AnyMod is forbidden but
            // one modifier is held; its -Shift is not even looked at. The later line with +AnyMod
            // then passes.
            if ((anyMod == S::required) != (ctrl || alt || shift))
                continue;
        } else if (!conditionHolds(r.condition(C::control), ctrl) || !conditionHolds(r.condition(C::shift), shift) ||
                   !conditionHolds(r.condition(C::alt), alt)) {
            continue;
        }
        if (!conditionHolds(r.condition(C::newLine), newLineMode) ||
            !conditionHolds(r.condition(C::appCuKeys), appCursorKeys) ||
            !conditionHolds(r.condition(C::appKeyPad), appKeyPad))
            continue;
        // We never tell keypad keys apart from their main-keyboard twins.
        if (r.condition(C::keyPad) == S::required)
            continue;
        if (!conditionHolds(r.condition(C::appScreen), appScreen) || !conditionHolds(r.condition(C::mac), macos))
            continue;
        // The terminal is always in ANSI (not VT52) mode.
        if (r.condition(C::ansi) == S::forbidden)
            continue;
        return &r;
    }
    return nullptr;
}

// Each step works on the result of the one before, so their order is part of the outcome. The hex
// step comes last, so what it produces is not decoded again: \x5ct ends as a backslash and a t,
// not as a tab.
std::u32string keytabUnescape(std::string_view text) {
    std::u32string s = decodeUtf8(text);
    replaceAll(s, U"\\E", U"\x1b");
    replaceAll(s, U"\\\\", U"\\");
    replaceAll(s, U"\\\"", U"\"");
    replaceAll(s, U"\\t", U"\t");
    replaceAll(s, U"\\r", U"\r");
    replaceAll(s, U"\\n", U"\n");
    replaceAll(s, U"\\b", U"\b");
    replaceHexEscapes(s);
    return s;
}

// The map is built on the first call, and its keys are views of literals, which live as long as
// the program. Names are case-sensitive, and some keys have two, such as PageUp and PgUp.
std::optional<TerminalKey> keytabKeyFromName(std::string_view name) {
    static const std::unordered_map<std::string_view, TerminalKey> names = [] {
        using K = TerminalKey;
        std::unordered_map<std::string_view, TerminalKey> m = {
            {"Escape", K::escape},
            {"Tab", K::tab},
            {"Backtab", K::backtab},
            {"Backspace", K::backspace},
            {"Return", K::returnKey},
            {"Enter", K::enter},
            {"NumEnter", K::numpadEnter},
            {"Insert", K::insert},
            {"Delete", K::deleteKey},
            {"Pause", K::pause},
            {"Print", K::print},
            {"Clear", K::numpadClear},
            {"Home", K::home},
            {"End", K::end},
            {"Left", K::arrowLeft},
            {"Up", K::arrowUp},
            {"Right", K::arrowRight},
            {"Down", K::arrowDown},
            {"PageUp", K::pageUp},
            {"PgUp", K::pageUp},
            {"PageDown", K::pageDown},
            {"PgDown", K::pageDown},
            {"Shift", K::shift},
            {"Control", K::control},
            {"Meta", K::meta},
            {"Alt", K::alt},
            {"CapsLock", K::capsLock},
            {"NumLock", K::numLock},
            {"ScrollLock", K::scrollLock},
            {"Help", K::help},
            {"Space", K::space},
            {"ParenLeft", K::numpadParenLeft},
            {"ParenRight", K::numpadParenRight},
            {"Comma", K::comma},
            {"Minus", K::minus},
            {"Period", K::period},
            {"Slash", K::slash},
            {"Semicolon", K::semicolon},
            // Beyond the usual names, so a table can reach the rest of the main keyboard.
            {"Equal", K::equal},
            {"BracketLeft", K::bracketLeft},
            {"BracketRight", K::bracketRight},
            {"Backslash", K::backslash},
            {"Quote", K::quote},
            {"Backquote", K::backquote},
        };
        static constexpr std::string_view fNames[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                                      "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                                      "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
        // Relies on f1 to f24 being consecutive in TerminalKey: F5 has index 4 and becomes f1 + 4.
        // The digits and letters below need the same of their ranges.
        for (int i = 0; i < 24; ++i)
            m.emplace(fNames[i], TerminalKey(int(K::f1) + i));
        static constexpr std::string_view digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        for (int i = 0; i < 10; ++i)
            m.emplace(digits[i], TerminalKey(int(K::digit0) + i));
        static constexpr std::string_view letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                                       "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
        // Only capitals are entered, so a table has to write A and not a.
        for (int i = 0; i < 26; ++i)
            m.emplace(letters[i], TerminalKey(int(K::keyA) + i));
        return m;
    }();
    const auto it = names.find(name);
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

} // namespace tolvex::emu
