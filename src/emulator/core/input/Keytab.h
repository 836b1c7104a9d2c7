#pragma once

#include "emulator/core/input/TerminalKey.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::emu {

// A key table is a text of records such as
//     key Up -Shift-AnyMod+Ansi+AppCuKeys : "\EOA"
// naming a key, the conditions under which the record applies and what the key
// sends (a quoted text in escape notation) or a command name (a bare word).
// The lookup takes the first record that fits, so the order of the text matters.

enum class KeytabTokenType { keyboard, keyDefine, keyName, modeStatus, mode, colon, input, shortcut };

struct KeytabToken {
    KeytabTokenType type;
    std::string text;

    bool operator==(const KeytabToken &) const = default;
    std::string toString() const; // "keyName<Up>"
};

enum class KeytabActionType { input, shortcut };

struct KeytabAction {
    KeytabActionType type = KeytabActionType::input;
    std::string value; // escape notation for an input, the command name for a shortcut

    bool operator==(const KeytabAction &) const = default;
    // Input: the text with its escapes replaced; shortcut: the name unchanged.
    std::u32string unescapedValue() const;
    std::string toString() const;
};

// The eleven conditions, in the order of a record's text form.
enum class KeytabCondition { alt, control, shift, anyMod, ansi, appScreen, keyPad, appCuKeys, appKeyPad, newLine, mac };
inline constexpr int keytabConditionCount = 11;

enum class KeytabConditionState : std::uint8_t { free, required, forbidden };

struct KeytabRecord {
    std::string keyName; // as written in the text
    TerminalKey key = TerminalKey::escape;
    KeytabAction action;
    std::array<KeytabConditionState, keytabConditionCount> conditions{};

    KeytabConditionState condition(KeytabCondition c) const { return conditions[size_t(c)]; }
    bool operator==(const KeytabRecord &) const = default;
    std::string toString() const; // "Up -Shift-AnyMod+Ansi+AppCuKeys : "\EOA""
};

struct TokenizeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Keytab {
public:
    // Throws TokenizeError or ParseError at the first line that breaks the syntax.
    static Keytab parse(std::string_view text);

    // The first record that fits, or nullptr. The pointer lives as long as the table.
    const KeytabRecord *find(TerminalKey key, bool ctrl, bool alt, bool shift, bool newLineMode, bool appCursorKeys,
                             bool appKeyPad, bool appScreen, bool macos) const;

    const std::optional<std::string> &name() const { return _name; }
    const std::vector<KeytabRecord> &records() const { return _records; }
    std::string toString() const;

private:
    friend class KeytabParser;
    std::optional<std::string> _name;
    std::vector<KeytabRecord> _records;
};

// Splits a table text into tokens, line by line. Throws TokenizeError.
std::vector<KeytabToken> tokenizeKeytab(std::string_view text);

// Builds a table from tokens. Throws ParseError.
class KeytabParser {
public:
    void addTokens(const std::vector<KeytabToken> &tokens);
    Keytab result() const { return _keytab; }

private:
    Keytab _keytab;
};

// Replaces, in this order over the whole text: \E by ESC, \\ by \, \" by ",
// \t \r \n \b by their controls, and \xHH by the character of code HH. The text
// is UTF-8; the result is code points.
std::u32string keytabUnescape(std::string_view text);

// The key a table text names with `name` ("Up", "PgUp", "F5", "A"), or none.
std::optional<TerminalKey> keytabKeyFromName(std::string_view name);

// The built-in table text and the table parsed from it at first use, shared by
// every terminal and never changed.
std::string_view defaultKeytabText();
const Keytab &defaultKeytab();

} // namespace tolvex::emu
