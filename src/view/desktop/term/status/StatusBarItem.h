#pragma once

#include <QColor>
#include <QIcon>
#include <QPoint>
#include <QWidget>

class QLabel;

namespace tolvex {

class BreathingIcon;

// One entry of the status bar: an icon followed by a short text, tappable.
// The icon is a BreathingIcon, still unless the owner makes it breathe.
class StatusBarItem : public QWidget {
    Q_OBJECT
public:
    StatusBarItem(const QIcon &icon, const QColor &fromColor, const QColor &toColor, int breathMs, const QString &text,
                  QWidget *parent = nullptr);

    BreathingIcon *icon() const { return _icon; }
    QLabel *label() const { return _label; }
    QString text() const;
    void setText(const QString &text);

signals:
    // On the press itself, with the press point in global coordinates.
    void pressed(QPoint globalPos);
    // A press released over the item.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    BreathingIcon *_icon;
    QLabel *_label;
    bool _down = false;
    bool _hover = false;
};

} // namespace tolvex
