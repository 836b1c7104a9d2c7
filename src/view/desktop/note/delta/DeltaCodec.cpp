#include "view/desktop/note/delta/DeltaCodec.h"

#include "view/desktop/note/delta/DeltaFormats.h"

#include <QColor>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <vector>

namespace tolvex {

namespace deltacodec {

using Attrs = DeltaFormats::Attrs;
using Ops = DeltaCodec::Ops;

struct Run {
    QString text; // empty for an embed
    Ops embed;    // the embed object, null for text
    Attrs attrs;
};

struct Line {
    std::vector<Run> runs;
    Attrs attrs;
};

bool hasAttrs(const Attrs &a) { return a.is_object() && !a.empty(); }

// Appends an operation; merges it into the last one when both are text with equal attributes.
void pushOp(Ops &ops, Ops insert, const Attrs &attrs) {
    if (insert.is_string() && !ops.empty()) {
        Ops &last = ops.back();
        const Attrs lastAttrs = last.contains("attributes") ? last["attributes"] : Attrs(nullptr);
        if (last["insert"].is_string() && DeltaFormats::sameAttrs(lastAttrs, attrs)) {
            last["insert"] = last["insert"].get<std::string>() + insert.get<std::string>();
            return;
        }
    }
    Ops op = Ops::object();
    op["insert"] = std::move(insert);
    if (hasAttrs(attrs)) {
        op["attributes"] = attrs;
    }
    ops.push_back(std::move(op));
}

std::vector<Line> linesOf(const Ops &ops) {
    std::vector<Line> lines(1);
    for (const auto &op : ops) {
        const Attrs attrs = op.contains("attributes") ? op["attributes"] : Attrs(nullptr);
        const Ops &insert = op["insert"];
        if (!insert.is_string()) {
            lines.back().runs.push_back({QString(), insert, attrs});
            continue;
        }
        const QString text = QString::fromStdString(insert.get<std::string>());
        qsizetype start = 0;
        while (start <= text.size()) {
            const qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
            const QString piece = text.mid(start, nl < 0 ? -1 : nl - start);
            if (!piece.isEmpty()) {
                lines.back().runs.push_back({piece, nullptr, attrs});
            }
            if (nl < 0) {
                break;
            }
            lines.back().attrs = attrs;
            lines.emplace_back();
            start = nl + 1;
        }
    }
    // The last "\n" closes the last line; a document without one gets it.
    if (lines.size() > 1 && lines.back().runs.empty()) {
        lines.pop_back();
    }
    return lines;
}

// A box with the embed's kind, drawn in place of content the editor does not show.
QImage embedPicture(const Ops &embed) {
    QString label = QStringLiteral("[embed]");
    if (embed.is_object() && !embed.empty()) {
        label = QLatin1Char('[') + QString::fromStdString(embed.begin().key()) + QLatin1Char(']');
    }
    QImage image(qMax(60, 9 * int(label.size()) + 16), 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x80, 0x80, 0x80, 50));
    QPainter p(&image);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    p.drawText(image.rect(), Qt::AlignCenter, label);
    return image;
}

// Qt's HTML reader marks <code> and <pre> by a family name, not always by pitch.
bool fixedPitch(const QTextCharFormat &cf) {
    if (cf.fontFixedPitch()) {
        return true;
    }
    const QString families = cf.fontFamilies().toStringList().join(QLatin1Char(',')).toLower();
    return families.contains(QLatin1String("courier")) || families.contains(QLatin1String("mono"));
}

bool validOp(const Ops &op) {
    if (!op.is_object() || !op.contains("insert")) {
        return false;
    }
    const Ops &insert = op["insert"];
    if (!(insert.is_string() || (insert.is_object() && !insert.empty()))) {
        return false;
    }
    return !op.contains("attributes") || op["attributes"].is_object() || op["attributes"].is_null();
}

QString colorName(const QBrush &brush) {
    if (brush.style() == Qt::NoBrush) {
        return QString();
    }
    return brush.color().name();
}

} // namespace deltacodec

std::optional<DeltaCodec::Ops> DeltaCodec::parse(const QString &content) {
    if (content.isEmpty()) {
        return DeltaCodec::Ops::array();
    }
    DeltaCodec::Ops parsed = DeltaCodec::Ops::parse(content.toStdString(), nullptr, false);
    if (!parsed.is_array()) {
        return std::nullopt;
    }
    for (const auto &op : parsed) {
        if (!deltacodec::validOp(op)) {
            return std::nullopt;
        }
    }
    return parsed;
}

void DeltaCodec::load(QTextDocument &document, const DeltaCodec::Ops &ops) {
    document.clear();
    QTextCursor c(&document);
    c.beginEditBlock();
    bool first = true;
    for (const deltacodec::Line &line : deltacodec::linesOf(ops)) {
        const QTextBlockFormat bf = DeltaFormats::blockFormat(line.attrs);
        const QTextCharFormat empty = DeltaFormats::charFormat(nullptr, line.attrs);
        if (first) {
            c.setBlockFormat(bf);
            c.setBlockCharFormat(empty);
            first = false;
        } else {
            c.insertBlock(bf, empty);
        }
        for (const deltacodec::Run &run : line.runs) {
            if (run.embed.is_null()) {
                c.insertText(run.text, DeltaFormats::charFormat(run.attrs, line.attrs));
                continue;
            }
            // Named by content, so a pasted embed never replaces another's picture.
            const QString payload = QString::fromStdString(run.embed.dump());
            const QString name = QStringLiteral("tolvex-embed:%1").arg(qHash(payload), 0, 16);
            document.addResource(QTextDocument::ImageResource, QUrl(name), deltacodec::embedPicture(run.embed));
            QTextImageFormat f;
            f.merge(DeltaFormats::charFormat(run.attrs, line.attrs));
            f.setName(name);
            f.setProperty(DeltaFormats::kEmbed, payload);
            c.insertImage(f);
        }
    }
    c.endEditBlock();
    DeltaFormats::applyLists(document);
    document.clearUndoRedoStacks();
    document.setModified(false);
}

DeltaCodec::Ops DeltaCodec::save(const QTextDocument &document) {
    DeltaCodec::Ops ops = DeltaCodec::Ops::array();
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const DeltaFormats::Attrs line = DeltaFormats::currentLineAttrs(b);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            const DeltaFormats::Attrs attrs = DeltaFormats::inlineAttrs(cf);
            const QString embed = cf.stringProperty(DeltaFormats::kEmbed);
            QString pending;
            for (const QChar ch : f.text()) {
                if (ch == QChar::ObjectReplacementCharacter) {
                    if (!pending.isEmpty()) {
                        deltacodec::pushOp(ops, pending.toStdString(), attrs);
                        pending.clear();
                    }
                    // An object that did not come from the content (a pasted image) is not kept.
                    if (!embed.isEmpty()) {
                        deltacodec::pushOp(ops, DeltaCodec::Ops::parse(embed.toStdString()), attrs);
                    }
                } else if (ch == QChar::LineSeparator) {
                    // A soft break (Shift+Enter) becomes a line of its own.
                    if (!pending.isEmpty()) {
                        deltacodec::pushOp(ops, pending.toStdString(), attrs);
                        pending.clear();
                    }
                    deltacodec::pushOp(ops, "\n", line);
                } else {
                    pending += ch;
                }
            }
            if (!pending.isEmpty()) {
                deltacodec::pushOp(ops, pending.toStdString(), attrs);
            }
        }
        deltacodec::pushOp(ops, "\n", line);
    }
    return ops;
}

QString DeltaCodec::toContent(const QTextDocument &document) { return QString::fromStdString(save(document).dump()); }

QString DeltaCodec::plainText(const DeltaCodec::Ops &ops) {
    QString text;
    for (const auto &op : ops) {
        if (op.is_object() && op.contains("insert") && op["insert"].is_string()) {
            text += QString::fromStdString(op["insert"].get<std::string>());
        }
    }
    return text;
}

qsizetype DeltaCodec::length(const DeltaCodec::Ops &ops) {
    qsizetype n = 0;
    for (const auto &op : ops) {
        const DeltaCodec::Ops &insert = op["insert"];
        n += insert.is_string() ? QString::fromStdString(insert.get<std::string>()).size() : 1;
    }
    return n;
}

DeltaCodec::Ops DeltaCodec::fromForeign(const QTextDocument &document) {
    DeltaCodec::Ops ops = DeltaCodec::Ops::array();
    const double body = QFontInfo(document.defaultFont()).pixelSize();
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        DeltaFormats::Attrs line = DeltaFormats::Attrs::object();
        if (bf.headingLevel() >= 1 && bf.headingLevel() <= 6) {
            line["header"] = bf.headingLevel();
        }
        bool preformatted = bf.nonBreakableLines();
        if (bf.intProperty(QTextFormat::BlockQuoteLevel) > 0) {
            line["blockquote"] = true;
        }
        if (const QTextList *list = b.textList()) {
            const auto marker = bf.marker();
            const auto style = list->format().style();
            if (marker == QTextBlockFormat::MarkerType::Checked) {
                line["list"] = "checked";
            } else if (marker == QTextBlockFormat::MarkerType::Unchecked) {
                line["list"] = "unchecked";
            } else {
                line["list"] = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
                                       style == QTextListFormat::ListSquare
                                   ? "bullet"
                                   : "ordered";
            }
            if (list->format().indent() > 1) {
                line["indent"] = list->format().indent() - 1;
            }
        }
        bool allFixed = b.length() > 1;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat cf = it.fragment().charFormat();
            if (!deltacodec::fixedPitch(cf)) {
                allFixed = false;
            }
        }
        if (preformatted || (allFixed && bf.nonBreakableLines())) {
            line["code-block"] = true;
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            DeltaFormats::Attrs attrs = DeltaFormats::Attrs::object();
            if (cf.fontWeight() >= QFont::DemiBold && !line.contains("header")) {
                attrs["bold"] = true;
            }
            if (cf.fontItalic()) {
                attrs["italic"] = true;
            }
            if (cf.fontUnderline() && !cf.isAnchor()) {
                attrs["underline"] = true;
            }
            if (cf.fontStrikeOut()) {
                attrs["strike"] = true;
            }
            if (deltacodec::fixedPitch(cf) && !line.contains("code-block")) {
                attrs["code"] = true;
            }
            if (cf.verticalAlignment() == QTextCharFormat::AlignSubScript) {
                attrs["script"] = "sub";
            } else if (cf.verticalAlignment() == QTextCharFormat::AlignSuperScript) {
                attrs["script"] = "super";
            }
            if (const QString c = deltacodec::colorName(cf.foreground()); !c.isEmpty() && !cf.isAnchor()) {
                attrs["color"] = c.toStdString();
            }
            if (const QString c = deltacodec::colorName(cf.background()); !c.isEmpty()) {
                attrs["background"] = c.toStdString();
            }
            const double px = cf.hasProperty(QTextFormat::FontPixelSize)   ? cf.intProperty(QTextFormat::FontPixelSize)
                              : cf.hasProperty(QTextFormat::FontPointSize) ? cf.fontPointSize() * 4.0 / 3.0
                                                                           : 0;
            if (px > 0 && !line.contains("header") && body > 0) {
                if (px <= body * 0.8) {
                    attrs["size"] = "small";
                } else if (px >= body * 2.2) {
                    attrs["size"] = "huge";
                } else if (px >= body * 1.3) {
                    attrs["size"] = "large";
                }
            }
            if (cf.isAnchor() && !cf.anchorHref().isEmpty()) {
                attrs["link"] = cf.anchorHref().toStdString();
            }
            QString text = f.text();
            text.remove(QChar::ObjectReplacementCharacter);
            const QStringList parts = text.split(QChar::LineSeparator);
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (i > 0) {
                    deltacodec::pushOp(ops, "\n", line);
                }
                if (!parts[i].isEmpty()) {
                    deltacodec::pushOp(ops, parts[i].toStdString(), attrs);
                }
            }
        }
        deltacodec::pushOp(ops, "\n", line);
    }
    return ops;
}

} // namespace tolvex
