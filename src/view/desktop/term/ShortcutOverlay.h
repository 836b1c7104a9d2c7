#pragma once

#include <QWidget>

class QToolButton;

namespace tolvex {

class ShortcutWidget;
class TermLogic;

// The floating shortcut editor over the window: 800 wide and
// TermState::shortcutOverlayHeight high, centred with its bottom edge where a
// card of 0.6 of the window's height would end. Not modal; hidden at height 0.
class ShortcutOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeightFactor = 0.6;

    // Shows the overlay, or rebuilds it when it is shown (the terminal
    // controller's showShortcutOverlay).
    static void show(TermLogic &logic);
    // The overlay built for this controller, none before the first showing or
    // once it is gone. Kept by the view, so the controller's state knows no widgets.
    static ShortcutOverlay *entry(const TermLogic &logic);

    ShortcutOverlay(TermLogic *logic, QWidget *window);
    void rebuild();
    ShortcutWidget *editor() const { return _editor; }
    QToolButton *closeButton() const { return _close; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TermLogic *_logic;
    ShortcutWidget *_editor;
    QToolButton *_close;
};

} // namespace tolvex
