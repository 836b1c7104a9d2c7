#pragma once

#include <QFrame>
#include <QIcon>
#include <QPoint>

namespace tolvex {

// One row of the snippet panel: an icon, a title and, for a command, its code
// beneath, each on one line cut with an ellipsis. A primary tap emits tapped;
// a release after a press of the secondary button alone (a mouse, no other
// button held) emits menuRequested at the release point, and no tap.
class CommandRow : public QFrame {
    Q_OBJECT
public:
    CommandRow(const QIcon &icon, const QString &title, const QString &subtitle, QWidget *parent = nullptr);

signals:
    void tapped();
    void menuRequested(const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _hover(bool on);

    bool _secondaryAlone = false;
    bool _primaryPressed = false;
};

} // namespace tolvex
