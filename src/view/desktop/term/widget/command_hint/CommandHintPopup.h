#pragma once

#include "core/model/shortcut_command/ShortcutCommand.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

class QVariantAnimation;

namespace tolvex {

// The list of command hints beside the cursor. It takes no pointer events:
// hints are chosen with the keyboard, and clicks reach the terminal below.
class CommandHintPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    static constexpr int kRowHeight = 52;
    static constexpr int kRowSpacing = 2;
    static constexpr int kRowPitch = kRowHeight + kRowSpacing; // 54
    static constexpr int kMaxHeight = 4 * kRowPitch;           // 216
    static constexpr int kScrollMs = 200;

    explicit CommandHintPopup(QWidget *parent = nullptr);

    // 54 per hint, at least 54 and at most 216.
    static int heightFor(int count);
    // Where the popup goes for a cursor cell, in an area of that size: beside
    // the cursor, inside the area, above the cursor when there is no room below.
    static QPoint positionFor(const QRectF &cursorRect, QSize area, int hintCount);

    void setHints(std::vector<ShortcutCommandPtr> hints);
    const std::vector<ShortcutCommandPtr> &hintList() const { return _hints; }
    void setSelectedIndex(int index);
    int selectedIndex() const { return _selected; }
    void setLoading(bool loading);
    bool isLoading() const { return _loading; }
    void setColors(const QColor &background, const QColor &text, const QColor &primary, bool dark);

    // Scrolls the list so that y is at its top (clamped), in 200 ms.
    void scrollTo(int y);
    int scrollOffset() const { return _offset; }
    int maxScrollOffset() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _paintRow(QPainter &p, int row, const QRect &r);

    std::vector<ShortcutCommandPtr> _hints;
    int _selected = -1;
    bool _loading = false;
    int _offset = 0;
    int _spinnerAngle = 0;
    QColor _background{0x28, 0x2A, 0x36};
    QColor _text{Qt::white};
    QColor _primary{0x2B, 0x64, 0xF6};
    bool _dark = true;
    QPointer<QVariantAnimation> _scroll;
    QTimer _spinner;
};

} // namespace tolvex
