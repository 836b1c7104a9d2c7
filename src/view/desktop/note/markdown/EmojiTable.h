#pragma once

#include <cstddef>
#include <string_view>

namespace tolvex {

struct EmojiEntry {
    const char *name;  // the shortcode without colons
    const char *emoji; // UTF-8
};

// Emoji by shortcode; the entries are generated (scripts/gen_emoji_table.py)
// and sorted by name bytes.
class EmojiTable {
public:
    EmojiTable() = delete;

    // The emoji of a shortcode name, empty when there is none.
    static std::string_view find(std::string_view name);

    static const EmojiEntry kEntries[];
    static const std::size_t kCount;
};

} // namespace tolvex
