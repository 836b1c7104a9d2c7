#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tolvex::test {

// A window filled with one colour, so that what a dialog does to the page
// around it can be read from a grab.
inline void paintPageIn(QWidget *window, const QColor &page) {
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, page);
    window->setPalette(pal);
    window->setAutoFillBackground(true);
}

inline bool nearColour(QRgb a, QRgb b, int tolerance = 6) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline QRgb dimmedColour(QRgb page, qreal dim) {
    return qRgb(qRound(qRed(page) * (1 - dim)), qRound(qGreen(page) * (1 - dim)), qRound(qBlue(page) * (1 - dim)));
}

// The window as the user sees it with a modal dialog open: the page as it
// was before (`before`, a grab) dimmed, not black nor untouched, outside the
// dialog's panel, and the panel painted to its bottom edge. `panel` is in
// the window's coordinates.
inline void expectDimmedAroundPanel(QWidget *window, const QImage &before, const QRect &panel, qreal dim) {
    const QImage shot = window->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    ASSERT_EQ(shot.size(), before.size());
    for (const QPoint at : {QPoint(4, window->height() / 2), QPoint(window->width() - 5, window->height() - 5),
                            QPoint(panel.left() / 2, panel.center().y())}) {
        const QRgb seen = shot.pixel(at);
        const QRgb dimmed = dimmedColour(before.pixel(at), dim);
        EXPECT_TRUE(nearColour(seen, dimmed))
            << "outside at " << at.x() << "," << at.y() << ": #" << std::hex << seen << " expected #" << dimmed;
    }
    // The strip along the panel's bottom edge, inside its rounded corners.
    for (int x = panel.left() + 24; x < panel.right() - 24; x += 16) {
        const QPoint at(x, panel.bottom() - 3);
        const QRgb seen = shot.pixel(at);
        EXPECT_FALSE(nearColour(seen, dimmedColour(before.pixel(at), dim)) || nearColour(seen, qRgb(0, 0, 0), 2))
            << "bottom strip unpainted at " << at.x() << "," << at.y() << ": #" << std::hex << seen;
    }
}

} // namespace tolvex::test
