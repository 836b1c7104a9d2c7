/*
 * Stores a note's attribute objects as JSON text in user properties of Qt's char and block
 * formats, and derives the visible formatting from them. An edit reads the stored object, changes
 * a key and builds the format again, so the look follows the object. Line edits have a fixed
 * order: the list state of the layout is first written back into the stored attributes of every
 * block, then the touched lines change, then applyLists rebuilds the lists from what is stored.
 * Characters depend on their line too, since a header or code block changes their font, so setLine
 * ends by redrawing the lines it touched.
 */
#include "view/desktop/note/delta/DeltaFormats.h"

#include <QBrush>
#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <map>
#include <vector>

namespace tolvex {

namespace deltaformats {

using Attrs = DeltaFormats::Attrs;

// A missing property reads as empty text and gives null. The parser is told not to throw, so
// malformed JSON comes back as a discarded value, which is not an object and also ends as null.
Attrs readAttrs(const QTextFormat &format, int property) {
    const QString text = format.stringProperty(property);
    if (text.isEmpty()) {
        return nullptr;
    }
    Attrs parsed = Attrs::parse(text.toStdString(), nullptr, false);
    return parsed.is_object() ? parsed : Attrs(nullptr);
}

// Null and {} both become empty text, which readAttrs turns back into null, so "no attributes" has
// a single stored form.
QString dumpAttrs(const Attrs &attrs) {
    if (!attrs.is_object() || attrs.empty()) {
        return QString();
    }
    return QString::fromStdString(attrs.dump());
}

// A value of another type counts as absent: "size": 20 given as a number yields empty text, and
// the size is then ignored.
QString textOf(const Attrs &attrs, const char *key) {
    if (!attrs.is_object()) {
        return QString();
    }
    auto it = attrs.find(key);
    return it != attrs.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Any value except null and false switches the flag on, so "code-block": "plain" counts as set,
// and so does an empty string.
bool flagOf(const Attrs &attrs, const char *key) {
    if (!attrs.is_object()) {
        return false;
    }
    auto it = attrs.find(key);
    return it != attrs.end() && !it->is_null() && !(it->is_boolean() && !it->get<bool>());
}

// Accepts 2 as well as "2". Text that is not a number, and any other type, gives 0, which callers
// can't tell from an absent key.
int intOf(const Attrs &attrs, const char *key) {
    if (!attrs.is_object()) {
        return 0;
    }
    auto it = attrs.find(key);
    if (it == attrs.end()) {
        return 0;
    }
    if (it->is_number_integer()) {
        return it->get<int>();
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get<std::string>()).toInt();
    }
    return 0;
}

// Quill's size names; any other value is read as a CSS length in pixels.
double sizePixels(const QString &size) {
    // With a 15 pixel body the names give 11.25, 22.5 and 37.5, which charFormat rounds to 11, 23
    // and 38.
    if (size == QLatin1String("small")) {
        return DeltaFormats::kBodyPixelSize * 0.75;
    }
    if (size == QLatin1String("large")) {
        return DeltaFormats::kBodyPixelSize * 1.5;
    }
    if (size == QLatin1String("huge")) {
        return DeltaFormats::kBodyPixelSize * 2.5;
    }
    QString digits = size;
    digits.remove(QLatin1String("px"));
    bool ok = false;
    const double px = digits.toDouble(&ok);
    // Zero means "no usable size" to charFormat, which then keeps the header or body size. "18px"
    // gives 18, while "2em" fails to convert and gives 0.
    return ok && px > 0 && px < 400 ? px : 0;
}

// Indexed by header level minus one, so callers check for 1 to 6 first. Level 2 gives 15 * 1.5 =
// 22.5, drawn at 23 pixels.
const double kHeaderScale[] = {2.0, 1.5, 1.17, 1.0, 0.83, 0.67};

// Null is turned into an object first, because erasing a key from a JSON null throws. False
// removes the key just as null does. The result may be an empty object, which dumpAttrs stores as
// none.
void setOrErase(Attrs &attrs, const std::string &key, const Attrs &value) {
    if (!attrs.is_object()) {
        attrs = Attrs::object();
    }
    if (value.is_null() || (value.is_boolean() && !value.get<bool>())) {
        attrs.erase(key);
    } else {
        attrs[key] = value;
    }
}

// Rewrites the char formats over [from, to) through edit(attrs). The pieces
// are listed first: setting a format splits the fragments being walked.
template <class Edit>
void editCharsInRange(QTextDocument *doc, int from, int to, Edit edit) {
    struct Piece {
        int start, end;
        QTextCharFormat format;
    };
    std::vector<Piece> pieces;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        const Attrs line = DeltaFormats::lineAttrs(b.blockFormat());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Clips the fragment to the range: a fragment over 10 to 20 with a range of 14 to 30
            // is changed from 14 to 20 only.
            const int start = std::max(from, f.position());
            const int end = std::min(to, f.position() + f.length());
            if (start >= end) {
                continue;
            }
            Attrs attrs = DeltaFormats::inlineAttrs(f.charFormat());
            edit(attrs);
            // Built from nothing rather than patched, so an attribute that edit removed leaves no
            // bold or colour behind.
            QTextCharFormat format = DeltaFormats::charFormat(attrs, line);
            if (f.charFormat().isImageFormat()) {
                // An embed keeps its picture and payload; only its attributes change.
                QTextCharFormat kept = f.charFormat();
                kept.setProperty(DeltaFormats::kInlineAttrs, dumpAttrs(attrs));
                format = kept;
            }
            pieces.push_back({start, end, format});
        }
    }
    QTextCursor c(doc);
    for (const Piece &p : pieces) {
        c.setPosition(p.start);
        c.setPosition(p.end, QTextCursor::KeepAnchor);
        // Replaces the whole format instead of merging it, or properties missing from the new
        // format would survive. The listed positions still hold here, as format changes do not
        // move text.
        c.setCharFormat(p.format);
    }
}

// Shows a block's line attributes on its characters (header sizes, code font).
void redrawBlock(QTextBlock block) {
    QTextDocument *doc = const_cast<QTextDocument *>(block.document());
    const Attrs line = DeltaFormats::lineAttrs(block.blockFormat());
    // The block's length includes its separator, hence the minus one. The edit does nothing, so
    // the attributes stay and only their look is computed again.
    editCharsInRange(doc, block.position(), block.position() + block.length() - 1, [](Attrs &) {});
    QTextCursor c(block);
    // An empty line has no fragments to rewrite. Its block char format is what typing starts from,
    // so it must carry the header or code font as well.
    c.setBlockCharFormat(DeltaFormats::charFormat(DeltaFormats::inlineAttrs(block.charFormat()), line));
}

// The marker is looked at before the list style, because applyLists gives check lists the same
// disc, circle and square styles as bullet lists.
QString listValue(const QTextBlock &block, const QTextList *list) {
    switch (block.blockFormat().marker()) {
    case QTextBlockFormat::MarkerType::Checked: return QStringLiteral("checked");
    case QTextBlockFormat::MarkerType::Unchecked: return QStringLiteral("unchecked");
    default: break;
    }
    const auto style = list->format().style();
    const bool numbered = style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerAlpha ||
                          style == QTextListFormat::ListUpperAlpha || style == QTextListFormat::ListLowerRoman ||
                          style == QTextListFormat::ListUpperRoman;
    return numbered ? QStringLiteral("ordered") : QStringLiteral("bullet");
}

} // namespace deltaformats

DeltaFormats::Attrs DeltaFormats::inlineAttrs(const QTextFormat &format) {
    return deltaformats::readAttrs(format, kInlineAttrs);
}

DeltaFormats::Attrs DeltaFormats::lineAttrs(const QTextBlockFormat &format) {
    return deltaformats::readAttrs(format, kLineAttrs);
}

bool DeltaFormats::sameAttrs(const Attrs &a, const Attrs &b) {
    // Null and {} are equal to each other and differ from any object with a key, even one such as
    // {"bold": false}.
    const bool aNone = !a.is_object() || a.empty();
    const bool bNone = !b.is_object() || b.empty();
    if (aNone || bNone) {
        return aNone == bNone;
    }
    // nlohmann::json sorts its keys, so the comparison ignores their order.
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

// The order of the steps decides which attribute wins, as later setters overwrite earlier ones.
// Only the inline attributes are stored in the result; what comes from the line is drawn but not
// recorded, so header text looks bold without gaining a "bold" attribute.
QTextCharFormat DeltaFormats::charFormat(const Attrs &attrs, const Attrs &lineAttrs) {
    QTextCharFormat f;
    const QString dumped = deltaformats::dumpAttrs(attrs);
    if (!dumped.isEmpty()) {
        f.setProperty(kInlineAttrs, dumped);
    }
    double pixels = kBodyPixelSize;
    const int header = deltaformats::intOf(lineAttrs, "header");
    if (header >= 1 && header <= 6) {
        pixels = kBodyPixelSize * deltaformats::kHeaderScale[header - 1];
        f.setFontWeight(QFont::Bold);
    }
    // An explicit size replaces the header's size, while the header's bold weight stays.
    if (const double px = deltaformats::sizePixels(deltaformats::textOf(attrs, "size")); px > 0) {
        pixels = px;
    }
    f.setProperty(QTextFormat::FontPixelSize, qRound(pixels));
    if (deltaformats::flagOf(attrs, "bold")) {
        f.setFontWeight(QFont::Bold);
    }
    if (deltaformats::flagOf(attrs, "italic")) {
        f.setFontItalic(true);
    }
    if (deltaformats::flagOf(attrs, "underline")) {
        f.setFontUnderline(true);
    }
    if (deltaformats::flagOf(attrs, "strike")) {
        f.setFontStrikeOut(true);
    }
    const bool code = deltaformats::flagOf(attrs, "code");
    if (code || deltaformats::flagOf(lineAttrs, "code-block")) {
        f.setFontFamilies({QStringLiteral("monospace")});
        f.setFontFixedPitch(true);
    }
    if (code) {
        f.setBackground(QColor(0, 0, 0, 28));
        f.setForeground(QColor(0xE0, 0x3E, 0x2D));
    }
    const QString script = deltaformats::textOf(attrs, "script");
    if (script == QLatin1String("sub")) {
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    } else if (script == QLatin1String("super")) {
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    }
    const QString link = deltaformats::textOf(attrs, "link");
    if (!link.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(link);
        f.setFontUnderline(true);
        f.setForeground(QColor(0x06, 0x63, 0xCC));
    }
    // Explicit colours come last so that they override those of code and links. Empty or
    // unreadable text makes an invalid QColor, which leaves the earlier colour in place.
    if (const QColor c(deltaformats::textOf(attrs, "color")); c.isValid()) {
        f.setForeground(c);
    }
    if (const QColor c(deltaformats::textOf(attrs, "background")); c.isValid()) {
        f.setBackground(c);
    }
    return f;
}

QTextBlockFormat DeltaFormats::blockFormat(const Attrs &lineAttrs) {
    QTextBlockFormat f;
    const QString dumped = deltaformats::dumpAttrs(lineAttrs);
    if (!dumped.isEmpty()) {
        f.setProperty(kLineAttrs, dumped);
    }
    const int header = deltaformats::intOf(lineAttrs, "header");
    if (header >= 1 && header <= 6) {
        f.setHeadingLevel(header);
        f.setTopMargin(6);
        f.setBottomMargin(4);
    }
    if (deltaformats::flagOf(lineAttrs, "code-block")) {
        f.setBackground(QColor(0x80, 0x80, 0x80, 40));
        f.setNonBreakableLines(true);
    }
    if (deltaformats::flagOf(lineAttrs, "blockquote")) {
        f.setLeftMargin(18);
        f.setForeground(QColor(0x80, 0x80, 0x80));
        f.setBackground(QColor(0x80, 0x80, 0x80, 20));
    }
    const QString list = deltaformats::textOf(lineAttrs, "list");
    if (list == QLatin1String("checked")) {
        f.setMarker(QTextBlockFormat::MarkerType::Checked);
    } else if (list == QLatin1String("unchecked")) {
        f.setMarker(QTextBlockFormat::MarkerType::Unchecked);
    }
    // A list line takes its depth from the QTextList's format, so a block indent on top of that
    // would shift it twice.
    if (list.isEmpty()) {
        f.setIndent(std::max(0, deltaformats::intOf(lineAttrs, "indent")));
    }
    return f;
}

DeltaFormats::Attrs DeltaFormats::currentLineAttrs(const QTextBlock &block) {
    Attrs attrs = lineAttrs(block.blockFormat());
    if (!attrs.is_object()) {
        attrs = Attrs::object();
    }
    const QTextList *list = block.textList();
    // The inverse of applyLists, which gives a list at depth 0 the Qt indent 1. A line outside any
    // list uses the block's own indent.
    const int indent = list ? list->format().indent() - 1 : block.blockFormat().indent();
    if (list) {
        attrs["list"] = deltaformats::listValue(block, list).toStdString();
    } else {
        // The stored object may still say "list" after the editor took the line out of its list;
        // the layout wins.
        attrs.erase("list");
    }
    if (indent > 0) {
        attrs["indent"] = indent;
    } else {
        attrs.erase("indent");
    }
    return attrs.empty() ? Attrs(nullptr) : attrs;
}

// Works from the stored line attributes alone. Callers that edit a live document first store
// currentLineAttrs in every block, or list changes made with the editor's own keys would be undone
// here.
void DeltaFormats::applyLists(QTextDocument &document) {
    QTextCursor c(&document);
    c.beginEditBlock();
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (QTextList *list = b.textList()) {
            list->remove(b);
        }
    }
    // One QTextList per run of lines of one kind and depth: numbering goes on
    // across deeper items and starts again after anything else.
    std::map<int, std::pair<QString, QTextList *>> open;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const Attrs line = lineAttrs(b.blockFormat());
        const QString kind = deltaformats::textOf(line, "list");
        QTextCursor at(b);
        // Resets the block format to what the attributes ask for, including the indent. This has
        // to come before the block joins a list, since membership is part of the block format and
        // would be overwritten.
        at.setBlockFormat(blockFormat(line));
        if (kind.isEmpty()) {
            open.clear();
            continue;
        }
        const int indent = std::max(0, deltaformats::intOf(line, "indent"));
        // Closes the deeper lists. For ordered items at depths 0, 1, 0, 1 the third joins the
        // first one's list as number 2, and the fourth opens a new list at 1.
        open.erase(open.upper_bound(indent), open.end());
        // Checked and unchecked items share one family, so ticking a box does not split the list.
        // The box itself comes from the block's marker.
        const QString family = kind == QLatin1String("ordered")  ? kind
                               : kind == QLatin1String("bullet") ? kind
                                                                 : QStringLiteral("check");
        auto found = open.find(indent);
        if (found != open.end() && found->second.first == family) {
            found->second.second->add(b);
            continue;
        }
        QTextListFormat lf;
        lf.setIndent(indent + 1);
        if (family == QLatin1String("ordered")) {
            static const QTextListFormat::Style styles[] = {
                QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha, QTextListFormat::ListLowerRoman};
            // The styles repeat every three depths: depth 3 is decimal again.
            lf.setStyle(styles[indent % 3]);
        } else {
            static const QTextListFormat::Style styles[] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                                            QTextListFormat::ListSquare};
            lf.setStyle(styles[indent % 3]);
        }
        open[indent] = {family, at.createList(lf)};
    }
    c.endEditBlock();
}

void DeltaFormats::setInline(QTextCursor &cursor, const std::string &key, const Attrs &value) {
    QTextDocument *doc = cursor.document();
    if (!cursor.hasSelection()) {
        // With no selection only the cursor's own insertion format changes, which affects text
        // inserted through it next; the document is untouched.
        Attrs attrs = inlineAttrs(cursor.charFormat());
        deltaformats::setOrErase(attrs, key, value);
        cursor.setCharFormat(charFormat(attrs, lineAttrs(cursor.blockFormat())));
        return;
    }
    // Groups the changes to the separate pieces into one undo step.
    cursor.beginEditBlock();
    deltaformats::editCharsInRange(doc, cursor.selectionStart(), cursor.selectionEnd(),
                                   [&](Attrs &attrs) { deltaformats::setOrErase(attrs, key, value); });
    cursor.endEditBlock();
}

void DeltaFormats::clearInline(QTextCursor &cursor) {
    if (!cursor.hasSelection()) {
        // Null drops the inline attributes, but the line's are passed on, so text in a header
        // keeps the header's look.
        cursor.setCharFormat(charFormat(nullptr, lineAttrs(cursor.blockFormat())));
        return;
    }
    cursor.beginEditBlock();
    deltaformats::editCharsInRange(cursor.document(), cursor.selectionStart(), cursor.selectionEnd(),
                                   [](Attrs &attrs) { attrs = nullptr; });
    cursor.endEditBlock();
}

void DeltaFormats::setLine(QTextCursor &cursor, const std::string &key, const Attrs &value) {
    QTextDocument *doc = cursor.document();
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    cursor.beginEditBlock();
    // The layout's list state is taken in first, so the editor's own list edits stay.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // Starting from a copy of the present format keeps the block in its list until applyLists
        // takes over.
        QTextBlockFormat f = b.blockFormat();
        f.setProperty(kLineAttrs, deltaformats::dumpAttrs(currentLineAttrs(b)));
        QTextCursor(b).setBlockFormat(f);
    }
    // The end is inclusive, so a bare cursor covers its own line, and a selection ending at the
    // start of a line includes that line.
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        Attrs line = lineAttrs(b.blockFormat());
        deltaformats::setOrErase(line, key, value);
        QTextBlockFormat f = b.blockFormat();
        f.setProperty(kLineAttrs, deltaformats::dumpAttrs(line));
        QTextCursor(b).setBlockFormat(f);
    }
    applyLists(*doc);
    // Needed because keys such as "header" and "code-block" change the font of the characters,
    // which applyLists leaves alone.
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        deltaformats::redrawBlock(b);
    }
    cursor.endEditBlock();
}

void DeltaFormats::shiftIndent(QTextCursor &cursor, int delta) {
    QTextDocument *doc = cursor.document();
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    cursor.beginEditBlock();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        Attrs line = currentLineAttrs(b);
        // Compares with the start of the block holding the selection's start, so a selection
        // beginning in mid-line still moves that line. Other lines only have their layout state
        // stored.
        if (b.position() >= doc->findBlock(from).position() && b.position() <= to) {
            // Depth stays within 0 to 8: raising 8 leaves 8, and lowering 1 gives 0, which removes
            // the key. Indent has no effect on characters, so no redraw follows.
            const int indent = std::clamp(deltaformats::intOf(line, "indent") + delta, 0, 8);
            deltaformats::setOrErase(line, "indent", indent > 0 ? Attrs(indent) : Attrs(nullptr));
        }
        QTextBlockFormat f = b.blockFormat();
        f.setProperty(kLineAttrs, deltaformats::dumpAttrs(line));
        QTextCursor(b).setBlockFormat(f);
    }
    applyLists(*doc);
    cursor.endEditBlock();
}

// Reads the cursor's char format, so a change that setInline made on this same cursor without a
// selection is seen at once.
DeltaFormats::Attrs DeltaFormats::inlineAt(const QTextCursor &cursor, const std::string &key) {
    const Attrs attrs = inlineAttrs(cursor.charFormat());
    if (!attrs.is_object()) {
        return nullptr;
    }
    auto it = attrs.find(key);
    return it == attrs.end() ? Attrs(nullptr) : *it;
}

} // namespace tolvex
