#include "emulator/ui/TerminalPainter.h"

#include "emulator/core/CellEncoding.h"
#include "emulator/core/buffer/BufferLine.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace tolvex::emu {

TerminalPainter::TerminalPainter(const TerminalStyle &style, const TerminalTheme &theme)
    : _style(style), _theme(theme) {}

void TerminalPainter::setTextStyle(const TerminalStyle &style) {
    _style = style;
    clearFontCache();
}

void TerminalPainter::setTheme(const TerminalTheme &theme) {
    _theme = theme;
    _palette = PaletteBuilder(_theme).build();
    _cache.clear();
}

const Palette &TerminalPainter::palette() {
    if (!_palette)
        _palette = PaletteBuilder(_theme).build();
    return *_palette;
}

void TerminalPainter::clearFontCache() {
    _cellSize.reset();
    _cache.clear();
    _shapes.clear();
    _clusters.clear();
    _fonts.clear();
}

QSizeF TerminalPainter::cellSize() {
    if (!_cellSize)
        _measure();
    return *_cellSize;
}

qreal TerminalPainter::baseline() {
    if (!_cellSize)
        _measure();
    return _baseline;
}

void TerminalPainter::_measure() {
    for (int i = 0; i < 4; ++i)
        _fonts4[i] = _style.toFont(i & 1, i & 2);
    const QFont &font = _fonts4[0];
    QFontMetricsF fm(font);
    const qreal width = fm.horizontalAdvance(QStringLiteral("mmmmmmmmmm")) / 10.0;
    const qreal height = std::max<qreal>(font.pixelSize() * _style.height, 1.0);
    _cellSize = QSizeF(std::max<qreal>(width, 1.0), height);
    // The leading of the line height is shared above and below the text.
    const qreal content = fm.ascent() + fm.descent();
    _baseline = std::round((height - content) / 2 + fm.ascent());
    _underlinePos = std::max<qreal>(fm.underlinePos(), 1.0);
    _strikeOutPos = fm.strikeOutPos();
    _lineWidth = std::max<qreal>(fm.lineWidth(), 1.0);
    _fakeBoldOffset = std::max<qreal>(1.0, std::floor(font.pixelSize() / 16.0));
}

int TerminalPainter::_fontId(const QRawFont &font) {
    for (std::size_t i = 0; i < _fonts.size(); ++i) {
        if (_fonts[i] == font)
            return static_cast<int>(i);
    }
    _fonts.push_back(font);
    return static_cast<int>(_fonts.size() - 1);
}

const TerminalPainter::Shaped &TerminalPainter::_shape(char32_t cp, bool bold, bool italic) {
    const std::uint32_t key = (static_cast<std::uint32_t>(cp) << 2) | (bold ? 2u : 0u) | (italic ? 1u : 0u);
    auto it = _shapes.find(key);
    if (it != _shapes.end())
        return it->second;
    if (!_cellSize)
        _measure();
    Shaped shaped;
    const char32_t text[1] = {cp};
    QTextLayout layout(QString::fromUcs4(text, 1), _fonts4[(bold ? 1 : 0) | (italic ? 2 : 0)]);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (line.isValid()) {
        // The font machinery picks the first family (fallbacks included) that has the glyph.
        const QList<QGlyphRun> runs = layout.glyphRuns();
        for (const QGlyphRun &run : runs) {
            const QList<quint32> glyphs = run.glyphIndexes();
            if (glyphs.isEmpty())
                continue;
            shaped.fontId = _fontId(run.rawFont());
            shaped.glyphIndex = glyphs.first();
            const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(QList<quint32>{glyphs.first()});
            shaped.advance = advances.isEmpty() ? 0 : advances.first().x();
            if (bold)
                shaped.fakeBold = _needsFakeBold(run.rawFont(), shaped.glyphIndex, cp, italic);
            break;
        }
    }
    return _shapes.emplace(key, shaped).first->second;
}

bool TerminalPainter::_needsFakeBold(const QRawFont &bold, std::uint32_t glyph, char32_t cp, bool italic) {
    // Qt synthesises bold for a face without a bold style only sometimes (not
    // from 64 px up, nor for faces marked fixed-pitch); when it did not, the
    // bold font draws the glyph exactly as the regular one does.
    const Shaped &regular = _shape(cp, false, italic);
    if (regular.fontId < 0 || regular.glyphIndex != glyph)
        return false;
    const QRawFont &plain = _fonts[static_cast<std::size_t>(regular.fontId)];
    if (plain.familyName() != bold.familyName() || plain.styleName() != bold.styleName() ||
        plain.boundingRect(glyph) != bold.boundingRect(glyph))
        return false;
    // Overstriking a colour bitmap only smears it.
    return bold.fontTable("CBLC").isEmpty() && bold.fontTable("COLR").isEmpty() && bold.fontTable("sbix").isEmpty();
}

const TerminalPainter::Cluster &TerminalPainter::_cluster(char32_t cp, const std::u32string &marks, bool bold,
                                                          bool italic) {
    std::u32string key;
    key.reserve(marks.size() + 2);
    key += static_cast<char32_t>((bold ? 2 : 0) | (italic ? 1 : 0));
    key += cp;
    key += marks;
    auto it = _clusters.find(key);
    if (it != _clusters.end())
        return it->second;
    // Rare text: a plain bound instead of an LRU.
    if (_clusters.size() >= 4096)
        _clusters.clear();
    if (!_cellSize)
        _measure();
    Cluster cluster;
    cluster.fakeBold = bold && _shape(cp, true, italic).fakeBold;
    QTextLayout layout(QString::fromStdU32String(key.substr(1)), _fonts4[(bold ? 1 : 0) | (italic ? 2 : 0)]);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (line.isValid()) {
        // Glyph positions come relative to the layout's top; the cell draws on its baseline.
        const qreal ascent = line.ascent();
        const QList<QGlyphRun> runs = line.glyphRuns();
        for (const QGlyphRun &run : runs) {
            const int fontId = _fontId(run.rawFont());
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
                cluster.glyphs.push_back({fontId, glyphs[i], positions[i] - QPointF(0, ascent)});
        }
        cluster.advance = line.naturalTextWidth();
    }
    return _clusters.emplace(std::move(key), std::move(cluster)).first->second;
}

void TerminalPainter::_drawGlyphs(QPainter &painter, int fontId, const std::uint32_t *glyphs, const QPointF *positions,
                                  int count, bool fakeBold) {
    QGlyphRun run;
    run.setRawFont(_fonts[static_cast<std::size_t>(fontId)]);
    run.setRawData(glyphs, positions, count);
    painter.drawGlyphRun(QPointF(0, 0), run);
    if (fakeBold)
        painter.drawGlyphRun(QPointF(_fakeBoldOffset, 0), run);
}

void TerminalPainter::_paintCluster(QPainter &painter, qreal x, qreal y, const CellData &cell,
                                    const std::u32string &marks, QRgb color) {
    const Cluster &c = _cluster(cell.codePoint(), marks, cell.flags & CellAttr::bold, cell.flags & CellAttr::italic);
    if (c.glyphs.empty())
        return;
    const qreal span = cellSize().width() * (cell.width() == 2 ? 2 : 1);
    const qreal left = x + std::max<qreal>(0, (span - c.advance) / 2);
    painter.setPen(QColor::fromRgba(color));
    for (const Cluster::Glyph &g : c.glyphs) {
        const QPointF at(left + g.position.x(), y + g.position.y());
        _drawGlyphs(painter, g.fontId, &g.glyphIndex, &at, 1, c.fakeBold);
    }
}

const CachedGlyph &TerminalPainter::glyphFor(const CellData &cell) {
    const GlyphKey key = GlyphKey::of(cell);
    if (const CachedGlyph *hit = _cache.get(key))
        return *hit;
    const Palette &pal = palette();
    const std::uint32_t flags = cell.flags;
    QRgb color = (flags & CellAttr::inverse) ? resolveBackground(cell.background, _theme, pal)
                                             : resolveForeground(cell.foreground, _theme, pal);
    if (flags & CellAttr::faint)
        color = qRgba(qRed(color), qGreen(color), qBlue(color), 0x80);
    CachedGlyph g;
    g.color = color;
    g.blink = flags & CellAttr::blink;
    const char32_t cp = cell.codePoint();
    // Concealed text keeps only its background.
    if (cp != 0 && !(flags & CellAttr::invisible)) {
        g.underline = flags & CellAttr::underline;
        g.strikethrough = flags & CellAttr::strikethrough;
        if (cp != U' ') {
            const Shaped &s = _shape(cp, flags & CellAttr::bold, flags & CellAttr::italic);
            if (s.fontId >= 0) {
                g.drawsGlyph = true;
                g.fontId = s.fontId;
                g.glyphIndex = s.glyphIndex;
                g.fakeBold = s.fakeBold;
                // A glyph narrower than its cells (a fallback font) stands in their middle.
                const qreal span = cellSize().width() * (cell.width() == 2 ? 2 : 1);
                g.xOffset = static_cast<float>(std::max<qreal>(0, (span - s.advance) / 2));
            }
        }
    }
    return _cache.put(key, g);
}

namespace {
// A run of underline or strike-through along a line: extended while the
// next cell touches it in the same colour, filled once when it ends.
class DecorationRun {
public:
    DecorationRun(qreal y, qreal thickness) : _y(y), _thickness(thickness) {}
    void add(QPainter &painter, qreal x0, qreal x1, QRgb color) {
        if (_x1 == x0 && _color == color) {
            _x1 = x1;
            return;
        }
        flush(painter);
        _x0 = x0;
        _x1 = x1;
        _color = color;
    }
    void flush(QPainter &painter) {
        if (_x1 > _x0)
            painter.fillRect(QRectF(_x0, _y, _x1 - _x0, _thickness), QColor::fromRgba(_color));
        _x0 = 0;
        _x1 = -1;
    }

private:
    qreal _y;
    qreal _thickness;
    qreal _x0 = 0;
    qreal _x1 = -1;
    QRgb _color = 0;
};
} // namespace

bool TerminalPainter::paintLine(QPainter &painter, QPointF offset, const BufferLine &line, bool blinkVisible,
                                qreal rowHeight, int fromColumn, int toColumn) {
    const QSizeF cs = cellSize();
    const qreal ch = rowHeight > 0 ? rowHeight : cs.height();
    const int n = line.length();
    const std::uint32_t *words = line.cellWords(_lineWords);
    // From one cell before: a wide character there reaches into the first column.
    const int first = std::clamp(fromColumn - 1, 0, n);
    const int end = std::clamp(toColumn, 0, n);
    _paintBackgroundRuns(painter, offset, words, ch, first, end, fromColumn);
    const bool blinksOutside = _blinksOutside(line, words, 0, first) || _blinksOutside(line, words, end, n);
    return _paintGlyphRuns(painter, offset, line, blinkVisible, first, end, fromColumn) || blinksOutside;
}

void TerminalPainter::_paintBackgroundRuns(QPainter &painter, QPointF offset, const std::uint32_t *words,
                                           qreal rowHeight, int first, int end, int fromColumn) {
    // One rectangle per run of equal colour, one pixel wider so that
    // fractional cell edges leave no seams.
    const qreal cw = cellSize().width();
    const Palette &pal = palette();
    int runStart = -1;
    int runEnd = -1;
    QRgb runColor = 0;
    auto flush = [&] {
        if (runStart >= 0)
            painter.fillRect(QRectF(offset.x() + runStart * cw, offset.y(), (runEnd - runStart) * cw + 1, rowHeight),
                             QColor::fromRgba(runColor));
        runStart = -1;
    };
    for (int c = first; c < end;) {
        const std::uint32_t *w = words + static_cast<std::size_t>(c) * BufferLine::kWordsPerCell;
        const int span = CellContent::width(w[CellWord::content]) == 2 ? 2 : 1;
        if (c + span <= fromColumn) {
            flush();
            c += span;
            continue;
        }
        bool has = true;
        QRgb color = 0;
        if (w[CellWord::flags] & CellAttr::inverse)
            color = resolveForeground(w[CellWord::foreground], _theme, pal);
        else if (CellColor::kind(w[CellWord::background]) != CellColor::kindDefault)
            color = resolveBackground(w[CellWord::background], _theme, pal);
        else
            has = false;
        if (has && runStart >= 0 && color == runColor && c == runEnd) {
            runEnd = c + span;
        } else {
            flush();
            if (has) {
                runStart = c;
                runEnd = c + span;
                runColor = color;
            }
        }
        c += span;
    }
    flush();
}

bool TerminalPainter::_blinksOutside(const BufferLine &line, const std::uint32_t *words, int from, int to) const {
    // Cells left out of the paint still tell whether the row blinks: a cell
    // blinks when it shows something (a character, a mark, a line under or through).
    const bool hasMarks = line.hasCombining();
    for (int c = from; c < to; ++c) {
        const std::uint32_t *w = words + static_cast<std::size_t>(c) * BufferLine::kWordsPerCell;
        const std::uint32_t flags = w[CellWord::flags];
        if (!(flags & CellAttr::blink))
            continue;
        const char32_t cp = CellContent::codePoint(w[CellWord::content]);
        if (cp != 0 && (cp != U' ' || (flags & (CellAttr::underline | CellAttr::strikethrough)) ||
                        (hasMarks && line.getCombining(c))))
            return true;
    }
    return false;
}

bool TerminalPainter::_paintGlyphRuns(QPainter &painter, QPointF offset, const BufferLine &line, bool blinkVisible,
                                      int first, int end, int fromColumn) {
    // One glyph run per stretch of cells with the same font and colour.
    const qreal cw = cellSize().width();
    const qreal base = offset.y() + baseline();
    int runFont = -1;
    QRgb runColor = 0;
    bool runFakeBold = false;
    _runGlyphs.clear();
    _runPositions.clear();
    auto flushRun = [&] {
        if (!_runGlyphs.empty()) {
            painter.setPen(QColor::fromRgba(runColor));
            _drawGlyphs(painter, runFont, _runGlyphs.data(), _runPositions.data(), static_cast<int>(_runGlyphs.size()),
                        runFakeBold);
            _runGlyphs.clear();
            _runPositions.clear();
        }
    };
    DecorationRun under(base + _underlinePos, _lineWidth);
    DecorationRun strike(base - _strikeOutPos, _lineWidth);

    CellData cell;
    GlyphKey lastKey{0xFFFFFFFF, 0, 0, 0};
    CachedGlyph last;
    const bool hasMarks = line.hasCombining();
    bool sawBlink = false;
    for (int c = first; c < end;) {
        line.getCellData(c, cell);
        const int span = cell.width() == 2 ? 2 : 1;
        const char32_t cp = cell.codePoint();
        const int col = c;
        c += span;
        // The marks are not in the cell's words: such a cell is drawn whole, outside the cache.
        const std::u32string *marks = hasMarks && cp != 0 ? line.getCombining(col) : nullptr;
        if (!marks && (cp == 0 || (cp == U' ' && !(cell.flags & (CellAttr::underline | CellAttr::strikethrough)))))
            continue;
        if (c <= fromColumn) { // the cell before the first, when it is not wide
            sawBlink |= (cell.flags & CellAttr::blink) != 0;
            continue;
        }
        const GlyphKey key = GlyphKey::of(cell);
        if (!(key == lastKey)) {
            last = glyphFor(cell);
            lastKey = key;
        }
        const CachedGlyph &g = last;
        if (g.blink) {
            sawBlink = true;
            if (!blinkVisible)
                continue;
        }
        const qreal x = offset.x() + col * cw;
        if (marks) {
            if (!(cell.flags & CellAttr::invisible)) {
                flushRun();
                _paintCluster(painter, x, base, cell, *marks, g.color);
            }
        } else if (g.drawsGlyph) {
            if (g.fontId != runFont || g.color != runColor || g.fakeBold != runFakeBold) {
                flushRun();
                runFont = g.fontId;
                runColor = g.color;
                runFakeBold = g.fakeBold;
            }
            _runGlyphs.push_back(g.glyphIndex);
            _runPositions.emplace_back(x + g.xOffset, base);
        }
        if (g.underline)
            under.add(painter, x, x + span * cw, g.color);
        if (g.strikethrough)
            strike.add(painter, x, x + span * cw, g.color);
    }
    flushRun();
    under.flush(painter);
    strike.flush(painter);
    return sawBlink;
}

void TerminalPainter::paintCellGlyph(QPainter &painter, QPointF cellTopLeft, const BufferLine &line, int column,
                                     QRgb color) {
    if (column < 0 || column >= line.length())
        return;
    CellData cell;
    line.getCellData(column, cell);
    if (cell.codePoint() == 0 || (cell.flags & CellAttr::invisible))
        return;
    if (const std::u32string *marks = line.hasCombining() ? line.getCombining(column) : nullptr) {
        _paintCluster(painter, cellTopLeft.x(), cellTopLeft.y() + baseline(), cell, *marks, color);
        return;
    }
    const CachedGlyph g = glyphFor(cell);
    if (!g.drawsGlyph)
        return;
    const std::uint32_t glyph = g.glyphIndex;
    const QPointF pos(cellTopLeft.x() + g.xOffset, cellTopLeft.y() + baseline());
    painter.setPen(QColor::fromRgba(color));
    _drawGlyphs(painter, g.fontId, &glyph, &pos, 1, g.fakeBold);
}

void TerminalPainter::paintCursor(QPainter &painter, QPointF offset, bool hasFocus, TerminalCursorType type,
                                  int cells) {
    const QSizeF cs = cellSize();
    const QColor color = _theme.cursor;
    const QRectF cell(offset, QSizeF(cs.width() * cells, cs.height()));
    switch (type) {
    case TerminalCursorType::block:
        if (hasFocus) {
            painter.fillRect(cell, color);
        } else {
            painter.setPen(QPen(color, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        break;
    case TerminalCursorType::underline:
        painter.fillRect(QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2), color);
        break;
    case TerminalCursorType::verticalBar:
        painter.fillRect(QRectF(cell.left(), cell.top(), 2, cell.height()), color);
        break;
    }
}

} // namespace tolvex::emu
