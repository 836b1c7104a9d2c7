/*
 * Renders Markdown to HTML and shows it in a text browser that follows no links and loads no
 * resources itself. Clicked links and requested resource names are only appended to lists.
 */
#include "view/desktop/note/markdown/MarkdownPreview.h"

#include "view/desktop/note/markdown/MarkdownRender.h"

#include <QRegularExpression>
#include <QScrollBar>

namespace tolvex {

MarkdownPreview::MarkdownPreview(QWidget *parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("markdownPreview"));
    // Otherwise a click would navigate and replace the preview; now it only emits anchorClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) { _requested << url; });
    document()->setDefaultStyleSheet(
        QStringLiteral("table{border-collapse:collapse;} th,td{border:1px solid #888;padding:3px 6px;}"
                       "code{background:rgba(128,128,128,40);} pre{background:rgba(128,128,128,40);padding:6px;}"
                       "blockquote{color:#888;}"));
}

void MarkdownPreview::setMarkdown(const QString &markdown) {
    // The patterns below match character by character, so they depend on the renderer's attribute
    // order and spacing.
    QString html = MarkdownRender::toHtml(markdown);
    // Qt's rich text has no form controls: show task-list boxes as characters.
    static const QRegularExpression checked(QStringLiteral("<input type=\"checkbox\" checked=\"\" disabled=\"\" />"));
    static const QRegularExpression unchecked(QStringLiteral("<input type=\"checkbox\" disabled=\"\" />"));
    html.replace(checked, QStringLiteral("☑"));
    html.replace(unchecked, QStringLiteral("☐"));
    // Read before setHtml, which resets the view to the top.
    const int scroll = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    setHtml(html);
    if (verticalScrollBar()) {
        verticalScrollBar()->setValue(scroll);
    }
}

QVariant MarkdownPreview::loadResource(int, const QUrl &name) {
    _resources << name;
    // The base class is not called, so an image named in the text is not read from disk.
    return QVariant();
}

} // namespace tolvex
