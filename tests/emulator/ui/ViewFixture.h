/*
 * Gives view tests a real terminal view with a controlled theme, font, size and clock, and ways to
 * drive and inspect it. Terminal output and resize callbacks are captured in the fixture's fields,
 * while key, mouse and wheel helpers deliver synthetic Qt events directly to the widgets. Painted
 * results are read by grabbing the viewport, sampling a pixel inside a cell, and comparing it with
 * an expected or blended colour. Input helpers do not run the event loop afterwards, so work the
 * widgets post waits for a settle or a grab.
 */
#pragma once

#include "emulator/core/Terminal.h"
#include "emulator/ui/RenderTerminal.h"
#include "emulator/core/TerminalController.h"
#include "emulator/ui/TerminalGestureHandler.h"
#include "emulator/ui/TerminalView.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace tolvex::emu::test {

// Distinct colours, so a pixel tells which one painted it.
inline TerminalTheme testTheme() {
    return TerminalTheme::fromArgb({0xFF00FF00, 0x800000FF, 0xFFD0D0D0, 0xFF101010, 0xFF000000, 0xFFE01010,
                                    0xFF10E010, 0xFFE0E010, 0xFF1010E0, 0xFFE010E0, 0xFF10E0E0, 0xFFE0E0E0,
                                    0xFF808080, 0xFFFF4040, 0xFF40FF40, 0xFFFFFF40, 0xFF4040FF, 0xFFFF40FF,
                                    0xFF40FFFF, 0xFFFFFFFF, 0xFFFFFF00, 0xFFFF8000, 0xFF000000});
}

inline TerminalStyle testStyle(double size = 16) {
    TerminalStyle s;
    s.fontSize = size;
    s.fontFamily = QStringLiteral("DejaVu Sans Mono");
    return s;
}

// A shown view over a fresh terminal that records what the terminal sends.
struct ViewFixture {
    // Declared before the view, so the view is destroyed first and the fixture's own reference to
    // the terminal outlasts it.
    std::shared_ptr<Terminal> term = std::make_shared<Terminal>(1000);
    std::unique_ptr<TerminalView> view;
    std::u32string out;
    // Counts callbacks, not characters, so a test can tell one send from several that join into
    // the same text. Taking the output does not reset it.
    int outputCalls = 0;
    std::vector<std::array<int, 4>> resizes;

    // The view's clock: it moves only when a test steps it.
    qint64 clockMs = 1000;

    explicit ViewFixture(QSize size = QSize(800, 400), TerminalController *controller = nullptr) {
        // Both callbacks are installed before the view exists, so whatever the terminal reports
        // while the view is built and shown is recorded too. They capture this, so the fixture
        // must stay at the address where it was constructed.
        term->onOutput = [this](const std::u32string &s) {
            out += s;
            ++outputCalls;
        };
        term->onResize = [this](int c, int r, int w, int h) { resizes.push_back({c, r, w, h}); };
        view = std::make_unique<TerminalView>(term, controller);
        TerminalTimings timings;
        timings.now = [this] { return clockMs; };
        // However slow the machine, a press does not turn into a long press
        // unless a test asks for one.
        timings.longPressMs = 24 * 3600 * 1000;
        view->setTimings(timings);
        view->setTheme(testTheme());
        view->setTextStyle(testStyle());
        view->resize(size);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        settle();
    }

    void settle() { QCoreApplication::processEvents(); }
    // Moves only the reported time; no events are processed here.
    void advance(qint64 ms) { clockMs += ms; }

    void write(const std::string &utf8) {
        term->writeUtf8(utf8);
        settle();
    }

    QString takeOutput() {
        QString s = QString::fromStdU32String(out);
        out.clear();
        return s;
    }

    RenderTerminal &render() const { return view->renderTerminal(); }
    QSizeF cell() const { return render().cellSize(); }
    QWidget *viewport() const { return view->viewport(); }

    // Centre of a cell given by column and ring index, in the viewport's coordinates.
    QPointF cellCenter(int column, int line) const {
        return QPointF((column + 0.5) * cell().width(), (line + 0.5) * cell().height() - render().scrollOffset());
    }

    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString()) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        // Keys go to the view itself, while mouse and wheel events go to its viewport. Sending is
        // synchronous, so the event can live on the stack.
        QCoreApplication::sendEvent(view.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QCoreApplication::sendEvent(view.get(), &release);
    }

    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPointF pos,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(type, pos, viewport()->mapToGlobal(pos), button, buttons, mods);
        QCoreApplication::sendEvent(viewport(), &e);
    }
    void press(QPointF pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, b, b, pos, mods);
    }
    void release(QPointF pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Qt's buttons argument is the state after the event, so the released button is no longer
        // in it.
        mouse(QEvent::MouseButtonRelease, b, Qt::NoButton, pos, mods);
    }
    void click(QPointF pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        press(pos, b, mods);
        release(pos, b, mods);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        press(from, Qt::LeftButton, mods);
        // A move is caused by no button, but the left one is still reported as held.
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to, mods);
        release(to, Qt::LeftButton, mods);
    }

    void wheel(QPoint angleDelta, QPoint pixelDelta = QPoint(), QPointF pos = QPointF(5, 5),
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWheelEvent e(pos, viewport()->mapToGlobal(pos), pixelDelta, angleDelta, Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport(), &e);
    }

    // The viewport as painted, background included.
    QImage grabViewport() const {
        settleConst();
        const QImage whole = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The grab covers the whole view, so it is cropped to the viewport's rectangle within it.
        return whole.copy(QRect(viewport()->pos(), viewport()->size()));
    }

    // A pixel of a cell, at a fraction of its size from its top-left corner.
    static QRgb pixelIn(const QImage &img, QSizeF cell, int column, int line, double fx = 0.5, double fy = 0.5,
                        int scroll = 0) {
        // Coordinates are truncated to whole pixels before scroll is subtracted from y. With cells
        // 10 wide, column 2 at fx 0.5 samples x = 25.
        return img.pixel(int((column + fx) * cell.width()), int((line + fy) * cell.height()) - scroll);
    }

private:
    void settleConst() const { QCoreApplication::processEvents(); }
};

// Compares red, green and blue separately, each within the inclusive tolerance; alpha is ignored.
inline bool near(QRgb a, QRgb b, int tolerance = 3) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Treats the lower colour as opaque and returns an opaque result, with 0.5 added to round to
// nearest. For 0x800000FF over black, a is 128/255, so blue becomes int(128 + 0.5) = 128.
inline QRgb blend(QRgb over, QRgb under) {
    const double a = qAlpha(over) / 255.0;
    auto mix = [a](int o, int u) { return int(o * a + u * (1 - a) + 0.5); };
    return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)), mix(qBlue(over), qBlue(under)));
}

} // namespace tolvex::emu::test
