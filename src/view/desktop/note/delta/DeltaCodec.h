#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

class QTextDocument;

namespace tolvex {

// Rich-text note content <-> QTextDocument. The content is a JSON array of
// insert operations, each {"insert": text or embed object, "attributes": {...}};
// inline attributes sit on text, line attributes on the "\n" that ends the
// line. Lengths are UTF-16 code units, an embed counts 1 (U+FFFC here).
class DeltaCodec {
public:
    DeltaCodec() = delete;

    using Ops = nlohmann::ordered_json;

    // The operations of a content text: "" is the empty document; nothing when
    // the text is not a JSON list of insert operations.
    static std::optional<Ops> parse(const QString &content);

    // Replaces the document's text by the operations (which parse accepted).
    static void load(QTextDocument &document, const Ops &ops);
    // The document's operations, normalised: adjacent inserts with equal
    // attributes merged, one "\n" at the end of every line.
    static Ops save(const QTextDocument &document);
    static QString toContent(const QTextDocument &document);

    // The text of the string inserts, embeds left out.
    static QString plainText(const Ops &ops);
    // Sum of the inserts' lengths in UTF-16 code units, an embed counting 1.
    static qsizetype length(const Ops &ops);

    // A document built by Qt (pasted HTML) cut down to the attributes a note
    // carries; images and unknown objects are dropped.
    static Ops fromForeign(const QTextDocument &document);
};

} // namespace tolvex
