#pragma once

#include <QPointer>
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
    // Hides the card (height 0) and gives the keys back to the page.
    void hideCard();
    ShortcutWidget *editor() const { return _editor; }
    QToolButton *closeButton() const { return _close; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Esc closes the card; any other key goes on to the page.
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TermLogic *_logic;
    ShortcutWidget *_editor;
    QToolButton *_close;
    // Where the keys were before the card took them.
    QPointer<QWidget> _keysOwner;
};

} // namespace tolvex
