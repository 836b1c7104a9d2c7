#pragma once

#include <QString>
#include <QWidget>

namespace tolvex {

// A bar at the bottom centre of the top window with a bold title over a
// text, or the text alone when the title is empty; it leaves after displayMs. Returns the bar (null without a window).
class Snackbar : public QWidget {
    Q_OBJECT
public:
    // On the given window, or on the active one; a bar on a window that is about to close would go with it.
    static Snackbar *show(const QString &title, const QString &text, int displayMs = 2000, QWidget *window = nullptr);

    QString title() const { return _title; }
    QString text() const { return _text; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Snackbar(QWidget *window, QString title, QString text);
    void _place();

    QString _title;
    QString _text;
};

} // namespace tolvex
