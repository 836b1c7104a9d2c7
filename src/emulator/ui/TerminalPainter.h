#pragma once

#include "emulator/ui/GlyphCache.h"
#include "emulator/ui/PaletteBuilder.h"
#include "emulator/ui/TerminalTheme.h"

#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QSizeF>

#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;

namespace tolvex::emu {

class BufferLine;

// Paints lines of cells: owns the palette, the measured cell and the glyph cache.
class TerminalPainter {
public:
    TerminalPainter(const TerminalStyle &style, const TerminalTheme &theme);

    const TerminalStyle &textStyle() const { return _style; }
    // Re-measures the cell and clears the cache.
    void setTextStyle(const TerminalStyle &style);
    const TerminalTheme &theme() const { return _theme; }
    // Rebuilds the palette and clears the cache.
    void setTheme(const TerminalTheme &theme);
    const Palette &palette();

    QSizeF cellSize();
    // Where text stands in a cell, from its top.
    qreal baseline();
    // Re-measures the cell and clears the cache (installed fonts changed).
    void clearFontCache();

    // Paints the cells of one line with its top-left corner at offset, its
    // backgrounds rowHeight tall (the cell height when not given); the
    // blinking text is drawn only while blinkVisible. Returns whether the line
    // holds blinking text. Only the cells in [fromColumn, toColumn) are
    // drawn (the rest lies outside the caller's clip); the answer still
    // covers the whole line.
    bool paintLine(QPainter &painter, QPointF offset, const BufferLine &line, bool blinkVisible = true,
                   qreal rowHeight = 0, int fromColumn = 0, int toColumn = std::numeric_limits<int>::max());
    // Draws the glyph of one cell in the given colour (the text under a filled cursor).
    void paintCellGlyph(QPainter &painter, QPointF cellTopLeft, const BufferLine &line, int column, QRgb color);
    void paintCursor(QPainter &painter, QPointF offset, bool hasFocus, TerminalCursorType type, int cells = 1);

    GlyphCache &cache() { return _cache; }
    // The glyph entry for a cell: from the cache, or laid out and cached.
    const CachedGlyph &glyphFor(const CellData &cell);
    const QRawFont &rawFont(int fontId) const { return _fonts[static_cast<std::size_t>(fontId)]; }

private:
    struct Shaped {
        int fontId = -1;
        std::uint32_t glyphIndex = 0;
        qreal advance = 0;
        bool fakeBold = false;
    };
    // A character with its combining marks, laid out as one cluster.
    struct Cluster {
        struct Glyph {
            int fontId;
            std::uint32_t glyphIndex;
            QPointF position; // from the cluster's origin on the baseline
        };
        std::vector<Glyph> glyphs;
        qreal advance = 0;
        bool fakeBold = false;
    };

    void _measure();
    const Shaped &_shape(char32_t cp, bool bold, bool italic);
    const Cluster &_cluster(char32_t cp, const std::u32string &marks, bool bold, bool italic);
    bool _needsFakeBold(const QRawFont &bold, std::uint32_t glyph, char32_t cp, bool italic);
    int _fontId(const QRawFont &font);
    // Draws a character with its marks in one cell (or two when wide), its
    // left edge at x and on the baseline y.
    void _paintCluster(QPainter &painter, qreal x, qreal y, const CellData &cell, const std::u32string &marks,
                       QRgb color);
    void _drawGlyphs(QPainter &painter, int fontId, const std::uint32_t *glyphs, const QPointF *positions, int count,
                     bool fakeBold);
    // The layers of paintLine, bottom up, over the cells [first, end); cells
    // before fromColumn are only looked at (a wide character reaching in).
    void _paintBackgroundRuns(QPainter &painter, QPointF offset, const std::uint32_t *words, qreal rowHeight,
                              int first, int end, int fromColumn);
    bool _blinksOutside(const BufferLine &line, const std::uint32_t *words, int from, int to) const;
    // Glyphs, marks, underlines and strike-throughs; whether any blinks.
    bool _paintGlyphRuns(QPainter &painter, QPointF offset, const BufferLine &line, bool blinkVisible, int first,
                         int end, int fromColumn);

    TerminalStyle _style;
    TerminalTheme _theme;
    std::optional<Palette> _palette;
    std::optional<QSizeF> _cellSize;
    qreal _baseline = 0;
    qreal _underlinePos = 1;
    qreal _strikeOutPos = 4;
    qreal _lineWidth = 1;
    QFont _fonts4[4]; // regular, bold, italic, bold italic
    GlyphCache _cache;
    std::unordered_map<std::uint32_t, Shaped> _shapes;     // code point × bold × italic
    std::unordered_map<std::u32string, Cluster> _clusters; // style, character, marks
    qreal _fakeBoldOffset = 1;
    std::vector<QRawFont> _fonts;
    // Scratch storage for glyph runs, kept across lines.
    std::vector<std::uint32_t> _runGlyphs;
    std::vector<std::uint32_t> _lineWords; // a packed scroll-back line, decoded
    std::vector<QPointF> _runPositions;
};

} // namespace tolvex::emu
