#pragma once

#include "emulator/core/buffer/CellData.h"

#include <QRgb>

#include <cstdint>
#include <list>
#include <unordered_map>

namespace tolvex::emu {

// The four words of a cell: the whole key, compared word by word, so two
// cells whose hashes collide can never share a glyph.
struct GlyphKey {
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;
    std::uint32_t flags = 0;
    std::uint32_t content = 0;

    static GlyphKey of(const CellData &c) { return {c.foreground, c.background, c.flags, c.content}; }
    friend bool operator==(const GlyphKey &, const GlyphKey &) = default;
};

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey &k) const {
        // Only picks the bucket; equality decides.
        return CellData{k.foreground, k.background, k.flags, k.content}.getHash();
    }
};

// One cell's glyph, ready to draw: which font and glyph, where in the cell,
// in which colour and with which lines.
struct CachedGlyph {
    bool drawsGlyph = false; // false for blanks, code point 0 and invisible cells
    bool underline = false;
    bool strikethrough = false;
    bool blink = false;
    bool fakeBold = false; // bold of a face without one: drawn twice, slightly apart
    int fontId = -1;
    std::uint32_t glyphIndex = 0;
    float xOffset = 0; // from the cell's left edge
    QRgb color = 0;
};

// Laid-out cells by their exact words, most recently used first, at most
// kCapacity entries.
class GlyphCache {
public:
    static constexpr int kCapacity = 10240;

    // The entry under the key, made the most recently used; null on a miss.
    const CachedGlyph *get(const GlyphKey &key);
    // Stores (or replaces) the entry as the most recently used; drops the
    // least recently used one beyond the capacity.
    const CachedGlyph &put(const GlyphKey &key, const CachedGlyph &glyph);
    int length() const { return static_cast<int>(_map.size()); }
    void clear();

private:
    using Entry = std::pair<GlyphKey, CachedGlyph>;
    std::list<Entry> _order;
    std::unordered_map<GlyphKey, std::list<Entry>::iterator, GlyphKeyHash> _map;
};

} // namespace tolvex::emu
