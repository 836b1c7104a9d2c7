#pragma once

#include <QWidget>

class QToolButton;

namespace tolvex {

// Minimise, maximise or restore, and close, drawn for the current brightness.
class CaptionButtons : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 138;
    static constexpr int kHeight = 30;

    explicit CaptionButtons(QWidget *parent = nullptr);

    QToolButton *minimizeButton() const { return _min; }
    QToolButton *maximizeButton() const { return _max; }
    QToolButton *closeButton() const { return _close; }

    // Redraws the maximise glyph for the window's state.
    void refresh();

private:
    QToolButton *_min = nullptr;
    QToolButton *_max = nullptr;
    QToolButton *_close = nullptr;
};

} // namespace tolvex
