#pragma once

#include <QTextBrowser>

namespace tolvex {

// The Markdown editor's preview: selectable rendered text that loads nothing
// (no images, no style sheets, no files) and never follows a link.
class MarkdownPreview : public QTextBrowser {
    Q_OBJECT
public:
    explicit MarkdownPreview(QWidget *parent = nullptr);

    void setMarkdown(const QString &markdown);
    // Links asked for since the start; the preview only records them.
    const QList<QUrl> &linksRequested() const { return _requested; }
    // Every resource the document asked to load.
    const QList<QUrl> &resourcesRequested() const { return _resources; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QList<QUrl> _requested;
    QList<QUrl> _resources;
};

} // namespace tolvex
