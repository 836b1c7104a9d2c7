/*
 * Answers name, label and character lookups for the keys. Two tables are expanded from the key
 * list and indexed by the enum value, and a map built from the labels at first use gives the way
 * back from a character to its key.
 */
#include "emulator/core/input/TerminalKey.h"

#include <array>
#include <unordered_map>

namespace tolvex::emu {

namespace {

constexpr std::array<std::string_view, terminalKeyCount> keyNames = {
#define TOLVEX_KEY_NAME(name, label) "TerminalKey." #name,
    TOLVEX_TERMINAL_KEYS(TOLVEX_KEY_NAME)
#undef TOLVEX_KEY_NAME
};

constexpr std::array<std::string_view, terminalKeyCount> keyLabels = {
#define TOLVEX_KEY_LABEL(name, label) label,
    TOLVEX_TERMINAL_KEYS(TOLVEX_KEY_LABEL)
#undef TOLVEX_KEY_LABEL
};

char32_t asciiUpper(char32_t c) { return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c; }
char32_t asciiLower(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

const std::unordered_map<char32_t, TerminalKey> &labelMap() {
    static const std::unordered_map<char32_t, TerminalKey> map = [] {
        std::unordered_map<char32_t, TerminalKey> m;
        for (int i = 0; i < terminalKeyCount; ++i) {
            const std::string_view label = keyLabels[size_t(i)];
            // Keys without a label cannot be found by character, so space and the numpad digits
            // are left out.
            if (label.size() != 1)
                continue;
            const auto c = char32_t(static_cast<unsigned char>(label[0]));
            // For a digit or punctuation the three forms are equal; emplace keeps the first entry
            // and ignores the repeats.
            for (char32_t form : {c, asciiUpper(c), asciiLower(c)})
                m.emplace(form, TerminalKey(i));
        }
        return m;
    }();
    return map;
}

} // namespace

std::string_view toString(TerminalKey key) {
    const auto i = size_t(key);
    return i < keyNames.size() ? keyNames[i] : std::string_view("TerminalKey.?");
}

std::optional<char32_t> keyCharacter(TerminalKey key) {
    const auto i = size_t(key);
    if (i >= keyLabels.size() || keyLabels[i].size() != 1)
        return std::nullopt;
    // Labels hold capital letters, so "A" is lowered to the unshifted "a"; other characters pass
    // unchanged.
    return asciiLower(char32_t(static_cast<unsigned char>(keyLabels[i][0])));
}

std::optional<TerminalKey> charToTerminalKey(std::u32string_view text) {
    if (text.size() != 1)
        return std::nullopt;
    const auto &map = labelMap();
    const auto it = map.find(text[0]);
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

} // namespace tolvex::emu
