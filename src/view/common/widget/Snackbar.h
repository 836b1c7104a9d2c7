#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace tolvex {

// A bar at the bottom (or top) centre of the top window with a bold title
// over a text, or the text alone when the title is empty; it leaves after
// displayMs. Returns the bar (null without a window).
class Snackbar : public QWidget {
    Q_OBJECT
public:
    enum class Edge { bottom, top };

    // On the given window, or on the active one; a bar on a window that is about to close would go with it.
    // A valid colour fills the bar (with white text); otherwise it takes the theme's neutral bar.
    static Snackbar *show(const QString &title, const QString &text, int displayMs = 2000, QWidget *window = nullptr,
                          const QColor &color = QColor(), Edge edge = Edge::bottom);

    QString title() const { return _title; }
    QString text() const { return _text; }
    QColor color() const { return _color; }
    Edge edge() const { return _edge; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Snackbar(QWidget *window, QString title, QString text, QColor color, Edge edge);
    void _place();

    QString _title;
    QString _text;
    QColor _color;
    Edge _edge;
};

} // namespace tolvex
