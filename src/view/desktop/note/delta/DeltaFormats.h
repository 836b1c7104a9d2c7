#pragma once

#include <QTextCharFormat>
#include <QTextBlockFormat>

#include <nlohmann/json.hpp>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace tolvex {

// The Delta attributes that a rich-text note carries, kept on the document's
// formats. The attribute objects themselves are the truth: the Qt properties
// that show them are derived, so attributes the editor does not draw (and the
// values' own spelling) come back out unchanged.
class DeltaFormats {
public:
    DeltaFormats() = delete;

    using Attrs = nlohmann::ordered_json; // an object, or null for none

    static constexpr int kInlineAttrs = QTextFormat::UserProperty + 0x4e0;
    static constexpr int kEmbed = QTextFormat::UserProperty + 0x4e1;
    static constexpr int kLineAttrs = QTextFormat::UserProperty + 0x4e2;

    // Pixel size of body text; headers and sizes scale from it.
    static constexpr int kBodyPixelSize = 15;

    static Attrs inlineAttrs(const QTextFormat &format);
    static Attrs lineAttrs(const QTextBlockFormat &format);
    // True when the two objects hold the same attributes, in any key order.
    static bool sameAttrs(const Attrs &a, const Attrs &b);

    // The char format that shows the attributes inside a line with lineAttrs.
    static QTextCharFormat charFormat(const Attrs &attrs, const Attrs &lineAttrs);
    // The block format of a line (lists are made separately, see applyLists).
    static QTextBlockFormat blockFormat(const Attrs &lineAttrs);

    // The line attributes as the layout shows them now: list membership and
    // indent follow QTextList and the block's indent, which the editor's own
    // keys (Enter, Backspace, Tab) change; the rest is the stored object.
    static Attrs currentLineAttrs(const QTextBlock &block);
    // Puts every block into the QTextList its "list" and "indent" attributes ask for.
    static void applyLists(QTextDocument &document);

    // Sets (or, for null, removes) one inline attribute over the cursor's selection.
    static void setInline(QTextCursor &cursor, const std::string &key, const Attrs &value);
    // Removes every inline attribute over the selection.
    static void clearInline(QTextCursor &cursor);
    // Sets (or removes) one line attribute on every line the selection touches.
    static void setLine(QTextCursor &cursor, const std::string &key, const Attrs &value);
    // Raises (delta 1) or lowers (-1) the indent of the lines of the selection.
    static void shiftIndent(QTextCursor &cursor, int delta);
    // Value of an inline attribute at the cursor (its insertion format), null when absent.
    static Attrs inlineAt(const QTextCursor &cursor, const std::string &key);
};

} // namespace tolvex
