// What the screen shows after frames that repaint only what changed.
#include "support/ManualAnimationClock.h"
#include "support/QtTestCase.h"
#include "ViewFixture.h"

#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>

#include <functional>
#include <vector>

using namespace tolvex::emu;
using namespace tolvex::emu::test;
using tolvex::test::PaintRecorder;

namespace {

// The viewport as the window's backing store holds it: what the partial
// repaints left there (a grab paints everything afresh).
QImage onScreen(const ViewFixture &f) {
    QWidget *window = f.view->window();
    const QPoint at = f.viewport()->mapTo(window, QPoint(0, 0));
    const QPixmap shot =
        window->screen()->grabWindow(window->winId(), at.x(), at.y(), f.viewport()->width(), f.viewport()->height());
    return shot.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The whole view painted afresh over the view's background, outside any
// paint event (so that a paint recorder sees only what reaches the screen).
QImage fullRepaint(const ViewFixture &f) {
    QImage image(f.viewport()->size(), QImage::Format_ARGB32);
    image.fill(f.view->palette().color(QPalette::Window));
    QPainter painter(&image);
    f.render().paint(painter);
    return image;
}

// Waits until the screen shows what a full repaint paints; the first row of
// pixels that differs when it does not.
bool screenMatchesFullRepaint(ViewFixture &f, int *firstWrongY = nullptr) {
    QImage shown, full;
    const bool ok = QTest::qWaitFor(
        [&] {
            shown = onScreen(f);
            full = fullRepaint(f);
            return shown == full;
        },
        10000);
    if (!ok && firstWrongY && shown.size() == full.size()) {
        for (int y = 0; y < shown.height(); ++y) {
            if (shown.copy(0, y, shown.width(), 1) != full.copy(0, y, full.width(), 1)) {
                *firstWrongY = y;
                break;
            }
        }
    }
    return ok;
}

void fillRows(ViewFixture &f, int rows) {
    for (int i = 0; i < rows; ++i) {
        f.write("\x1b[3" + std::to_string(1 + i % 7) + "mline " + std::to_string(i) +
                " of the listing, \x1b[44mwith a coloured part\x1b[0m and more text after it\r\n");
    }
}

// Writes into the terminal at the next paint of the viewport, before the
// view paints: as the keyword highlighter recolours rows just before a paint.
class WriteBeforePaint : public QObject {
public:
    WriteBeforePaint(ViewFixture &f, std::string utf8) : _f(f), _utf8(std::move(utf8)) {
        f.viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint && !_utf8.empty()) {
            _f.term->writeUtf8(_utf8);
            _utf8.clear();
        }
        return false;
    }

private:
    ViewFixture &_f;
    std::string _utf8;
};

using Step = std::function<void(ViewFixture &)>;
struct Scenario {
    const char *name;
    std::vector<Step> steps;
};

Step output(std::string utf8) {
    return [utf8](ViewFixture &f) { f.write(utf8); };
}

const std::vector<Scenario> &scenarios() {
    static const std::vector<Scenario> all = {
        {"typing and erasing on a prompt line",
         {[](ViewFixture &f) { fillRows(f, 5); }, output("$ "), output("l"), output("s"), output(" -l"), output("\b \b"),
          output("\b\b\x1b[K"), output("\r\n"),
          // A grab paints into a pixmap of its own: what it painted is not on the screen.
          [](ViewFixture &f) {
              f.term->writeUtf8("grabbed");
              f.grabViewport();
          }}},
        {"output scrolls the screen",
         {[](ViewFixture &f) { fillRows(f, 25); }, output("one more\r\n"), output("\r\n\r\n\r\n"),
          [](ViewFixture &f) { fillRows(f, 3); }}},
        {"erase in line, in display and of characters",
         {[](ViewFixture &f) { fillRows(f, 12); }, output("\x1b[3;5H\x1b[2K"), output("\x1b[6;10H\x1b[1K"),
          output("\x1b[8;3H\x1b[5X"), output("\x1b[10;1H\x1b[J"), output("\x1b[2J")}},
        {"insert and delete lines inside a scroll region",
         {[](ViewFixture &f) { fillRows(f, 15); }, output("\x1b[3;12r\x1b[5;1H\x1b[2L"), output("\x1b[3M"),
          output("\x1b[12;1H\n\n"), output("\x1b[r")}},
        {"selection grows, moves and goes",
         {[](ViewFixture &f) { fillRows(f, 10); },
          [](ViewFixture &f) { f.render().selectCharacters({2, 1}, {8, 1}); },
          [](ViewFixture &f) { f.render().selectCharacters({2, 1}, {4, 4}); },
          [](ViewFixture &f) { f.render().selectCharacters({20, 6}, {3, 2}); },
          [](ViewFixture &f) { f.render().selectWord(f.cellCenter(1, 7)); },
          [](ViewFixture &f) { f.view->controller()->clearSelection(); }}},
        {"cursor moves, hides, shows and loses focus",
         {[](ViewFixture &f) { fillRows(f, 8); }, [](ViewFixture &f) { f.view->setFocus(); },
          output("\x1b[2;4H"), output("\x1b[7;30H"), output("\x1b[?25l"), output("\x1b[3;3H"), output("\x1b[?25h"),
          [](ViewFixture &f) { f.view->clearFocus(); }, output("\x1b[5;1H"),
          [](ViewFixture &f) { f.view->setCursorType(TerminalCursorType::underline); }, output("\x1b[6;2H")}},
        {"blinking text turns with the clock",
         {[](ViewFixture &f) { fillRows(f, 4); }, output("\x1b[5mblinks\x1b[0m steady\r\n"),
          [](ViewFixture &f) { f.advance(f.view->timings().blinkIntervalMs); },
          [](ViewFixture &f) { f.advance(f.view->timings().blinkIntervalMs); }, output("\x1b[1;1Hx"),
          [](ViewFixture &f) { f.advance(f.view->timings().blinkIntervalMs); }}},
        {"blinking text keeps turning after a write far from it on its row",
         {[](ViewFixture &f) { fillRows(f, 4); }, output("\x1b[5mblinks\x1b[0m steady"), output("\x1b[40Gx"),
          [](ViewFixture &f) { f.advance(f.view->timings().blinkIntervalMs); }, output("\x1b[41Gy"),
          [](ViewFixture &f) { f.advance(f.view->timings().blinkIntervalMs); }}},
        {"a cell changes inside italic text that leans into its neighbours",
         {[](ViewFixture &f) { fillRows(f, 2); }, output("\x1b[3;1mffff_WWWW_ffff_jjjj//\\\\\x1b[0m"),
          output("\x1b[3;8Hx"), output("\x1b[3;13H\x1b[1;3my"), output("\x1b[3;19H ")}},
        {"wide characters written, split and covered by the cursor",
         {[](ViewFixture &f) { fillRows(f, 3); }, output("\x1b[44m中文字符\x1b[0m宽"), output("\x1b[4;3Hx"),
          output("\x1b[4;5H"), output("\x1b[4;1H\x1b[2P"), output("\x1b[4;1H\x1b[3@")}},
        {"marks that reach past their row, next to rows that change",
         {[](ViewFixture &f) { fillRows(f, 2); }, output("Ǻ̂̂ É̃ ỹ̰̰ g̰̰ j\r\n"), output("\x1b[2;1H\x1b[2K"),
          output("\x1b[4;1Hreplaced\x1b[K"), output("\x1b[3;1H\x1b[K")}},
        {"a row next to a repainted one changes just before the paint",
         {[](ViewFixture &f) { fillRows(f, 10); },
          [](ViewFixture &f) {
              WriteBeforePaint before(f, "\x1b[4;1H\x1b[41mcoloured at paint time\x1b[0m");
              f.write("\x1b[5;1Hchanged");
              QVERIFY(QTest::qWaitFor([&] { return f.term->buffer().lines()[3].toUtf8().rfind("coloured", 0) == 0; },
                                      10000));
          },
          // The same in a paint the window asks for, after a pause.
          [](ViewFixture &f) {
              f.advance(10000);
              WriteBeforePaint before(f, "\x1b[6;1H\x1b[42mcoloured in an exposed paint\x1b[0m");
              f.viewport()->update();
              QVERIFY(QTest::qWaitFor([&] { return f.term->buffer().lines()[5].toUtf8().rfind("coloured", 0) == 0; },
                                      10000));
          }}},
        {"the scroll-back view stays while output arrives",
         {[](ViewFixture &f) { fillRows(f, 40); },
          [](ViewFixture &f) {
              QScrollBar *bar = f.view->verticalScrollBar();
              bar->setValue(bar->value() - int(3 * f.cell().height()));
          },
          output("arrives while scrolled away\r\n"), output("\x1b[5;1Hand here\x1b[K"),
          [](ViewFixture &f) { f.render().selectCharacters({0, 3}, {6, 4}); },
          [](ViewFixture &f) { f.view->scrollToBottom(); }}},
        {"cells change inside rows: italics, colours, bold and a line that shrinks",
         {[](ViewFixture &f) { fillRows(f, 8); }, output("\x1b[3;10H\x1b[3mitalic text\x1b[0m"), output("\x1b[3;12HX"),
          output("\x1b[5;20H\x1b[41m \x1b[0m"), output("\x1b[1;1H\x1b[1mB\x1b[0m"), output("\x1b[6;30H\x1b[K"),
          output("\x1b[7;5H\x1b[4munder\x1b[9mstruck\x1b[0m"), output("\x1b[7;7H\x1b[7mrev\x1b[0m"),
          output("\x1b[8;1H\x1b[2P"), output("\x1b[2;3H")}},
        {"a full-screen program comes and goes",
         {[](ViewFixture &f) { fillRows(f, 6); }, output("\x1b[?1049h\x1b[H\x1b[44m top bar \x1b[0m"),
          output("\x1b[10;10Hmiddle"), output("\x1b[10;10H\x1b[7mmid\x1b[0m"), output("\x1b[?1049l")}},
    };
    return all;
}

} // namespace

class TerminalRepaintTest : public QObject {
    Q_OBJECT
private slots:
    void partialRepaintsShowWhatAFullRepaintShows_data();
    void partialRepaintsShowWhatAFullRepaintShows();
    void oneCellOfOutputRepaintsItsRowNotTheView();
    void anEchoRepaintsTheCellsAroundItNotTheWholeRow();
    void anEchoOverAnOpaqueBackgroundLeavesTheWidgetsUnderIt_data();
    void anEchoOverAnOpaqueBackgroundLeavesTheWidgetsUnderIt();
    void aBlinkRepaintsOnlyTheRowsThatBlink();
    void streamingOutputIsPaintedOncePerFrameInterval();
    void outputAfterAPauseIsPaintedByTheFrameThatSeesIt();
    void anEchoSettlesOnePixelOutsideWhereTheNextEchoPaints();
};

void TerminalRepaintTest::partialRepaintsShowWhatAFullRepaintShows_data() {
    QTest::addColumn<int>("scenario");
    for (std::size_t i = 0; i < scenarios().size(); ++i)
        QTest::newRow(scenarios()[i].name) << int(i);
}

void TerminalRepaintTest::partialRepaintsShowWhatAFullRepaintShows() {
    QFETCH(int, scenario);
    // A paint started inside another one is dropped by the toolkit.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Recursive repaint")));
    ViewFixture f;
    const Scenario &s = scenarios()[static_cast<std::size_t>(scenario)];
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
        s.steps[i](f);
        int wrongY = -1;
        QVERIFY2(screenMatchesFullRepaint(f, &wrongY),
                 qPrintable(QStringLiteral("after step %1 the screen differs from pixel row %2").arg(i).arg(wrongY)));
    }
}

void TerminalRepaintTest::oneCellOfOutputRepaintsItsRowNotTheView() {
    ViewFixture f;
    fillRows(f, 12);
    f.write("$ ");
    QVERIFY(screenMatchesFullRepaint(f));
    PaintRecorder paints(f.viewport());
    f.write("x");
    QVERIFY(QTest::qWaitFor([&] { return paints.count() > 0; }, 10000));
    QVERIFY(screenMatchesFullRepaint(f));
    qint64 painted = 0;
    for (const QRect &r : paints.rects())
        painted += qint64(r.width()) * r.height();
    const qint64 view = qint64(f.viewport()->width()) * f.viewport()->height();
    // The row and what its glyphs may reach above and below: two rows' height of the twenty.
    const qint64 rows = qint64(f.viewport()->width()) * int(std::ceil(2 * f.cell().height() + 2));
    QVERIFY2(painted <= rows, qPrintable(QStringLiteral("painted %1 of %2 pixels").arg(painted).arg(view)));
}

void TerminalRepaintTest::anEchoRepaintsTheCellsAroundItNotTheWholeRow() {
    ViewFixture f;
    fillRows(f, 12);
    f.write("$ ls -l");
    QVERIFY(screenMatchesFullRepaint(f));
    for (const char *echo : {"a", "\b \b"}) {
        PaintRecorder paints(f.viewport());
        f.write(echo);
        QVERIFY(QTest::qWaitFor([&] { return paints.count() > 0; }, 10000));
        QVERIFY(screenMatchesFullRepaint(f));
        // The changed cell and the cursor's, two cells either side, over the row's reach.
        const int width = int(std::ceil(8 * f.cell().width())) + 2;
        for (const QRect &r : paints.rects())
            QVERIFY2(r.width() <= width, qPrintable(QStringLiteral("%1 pixels wide after \"%2\"")
                                                         .arg(r.width())
                                                         .arg(QString::fromLatin1(echo))));
    }
}

void TerminalRepaintTest::anEchoOverAnOpaqueBackgroundLeavesTheWidgetsUnderIt_data() {
    QTest::addColumn<double>("opacity");
    QTest::addColumn<bool>("underPainted");
    QTest::newRow("opaque: the viewport paints its own background") << 1.0 << false;
    // What shows through must be painted again under every change.
    QTest::newRow("translucent: the view's background is painted under it") << 0.6 << true;
}

void TerminalRepaintTest::anEchoOverAnOpaqueBackgroundLeavesTheWidgetsUnderIt() {
    QFETCH(double, opacity);
    QFETCH(bool, underPainted);
    ViewFixture f;
    f.view->setBackgroundOpacity(opacity);
    fillRows(f, 3);
    {
        PaintRecorder prompt(f.viewport());
        f.write("$ ");
        QVERIFY(QTest::qWaitFor([&] { return prompt.count() > 0; }, 10000));
    }
    PaintRecorder echo(f.viewport());
    PaintRecorder under(f.view.get());
    f.write("x");
    QVERIFY(QTest::qWaitFor([&] { return echo.count() > 0; }, 10000));
    QCOMPARE(under.count() > 0, underPainted);
}

void TerminalRepaintTest::aBlinkRepaintsOnlyTheRowsThatBlink() {
    ViewFixture f;
    PaintRecorder paints(f.viewport());
    TerminalTimings timings = f.view->timings();
    timings.blinkIntervalMs = 30; // the timer's pace; what shows follows the fixture's clock
    f.view->setTimings(timings); // repaints the view
    QVERIFY(QTest::qWaitFor([&] { return paints.count() > 0; }, 10000));
    f.write("\x1b[5mblinks\x1b[0m\r\n");
    fillRows(f, 10);
    QVERIFY(screenMatchesFullRepaint(f));
    paints.clear();
    f.advance(timings.blinkIntervalMs);
    QVERIFY(QTest::qWaitFor([&] { return paints.count() > 0; }, 10000));
    QVERIFY(screenMatchesFullRepaint(f));
    // Row 0 and the half row its glyphs may reach below it.
    const int reach = int(std::ceil(1.5 * f.cell().height())) + 1;
    for (const QRect &r : paints.rects())
        QVERIFY2(r.top() >= 0 && r.bottom() < reach,
                 qPrintable(QStringLiteral("repainted rows %1 to %2").arg(r.top()).arg(r.bottom())));
}

void TerminalRepaintTest::streamingOutputIsPaintedOncePerFrameInterval() {
    ViewFixture f;
    PaintRecorder paints(f.viewport());
    TerminalTimings timings = f.view->timings();
    timings.frameIntervalMs = 3000;
    f.view->setTimings(timings); // repaints the view
    QVERIFY(QTest::qWaitFor([&] { return paints.count() > 0; }, 10000));
    QVERIFY(screenMatchesFullRepaint(f));
    // After a pause the first output is painted at once, well within the
    // interval, even after a frame that changed nothing (a key press scrolls
    // to the end before its echo comes).
    f.advance(10000);
    paints.clear();
    f.view->scrollToBottom();
    f.settle();
    f.write("a");
    QVERIFY(QTest::qWaitFor([&] { return paints.count() == 1; }, 2500));
    // More within the interval waits for its end, then comes as one frame.
    f.write("b");
    f.write("c");
    f.write("d");
    QVERIFY(QTest::qWaitFor([&] { return paints.count() >= 2; }, 10000));
    QVERIFY(screenMatchesFullRepaint(f));
    QCOMPARE(paints.count(), 2);
}

void TerminalRepaintTest::outputAfterAPauseIsPaintedByTheFrameThatSeesIt() {
    ViewFixture f;
    fillRows(f, 5);
    f.write("$ ");
    QVERIFY(screenMatchesFullRepaint(f));
    PaintRecorder paints(f.viewport());
    // An echo at an idle prompt is painted before its write returns, with no
    // turn of the event loop between; a second one within the frame interval waits.
    for (const qint64 pause : {10000, 1}) {
        f.advance(pause);
        paints.clear();
        f.term->writeUtf8("x");
        QCOMPARE(paints.count(), pause > 1 ? 1 : 0);
        QVERIFY(screenMatchesFullRepaint(f));
    }
}

// On a backing store shared with the window server, painting over what was
// last sent waits for the server: once idle, an echo repaints one pixel of
// its own, away from where typing goes on, so the next echo does not wait.
void TerminalRepaintTest::anEchoSettlesOnePixelOutsideWhereTheNextEchoPaints() {
    ViewFixture f;
    f.render().setSettlesAfterPaint(true);
    fillRows(f, 5);
    f.write("$ ls");
    QVERIFY(screenMatchesFullRepaint(f));
    PaintRecorder paints(f.viewport());
    // Typing on, and erasing on.
    const std::pair<const char *, const char *> keys[] = {{"a", "b"}, {"-", "c"}, {"\b \b", "\b \b"}};
    for (const auto &[echo, next] : keys) {
        paints.clear();
        f.advance(10000);
        f.write(echo);
        QVERIFY(QTest::qWaitFor([&] { return paints.count() >= 2; }, 10000));
        const QRect settled = paints.rects().back();
        QCOMPARE(settled.size(), QSize(1, 1));
        QVERIFY(paints.rects().front().contains(settled));
        paints.clear();
        f.advance(10000);
        f.write(next);
        QVERIFY(QTest::qWaitFor([&] { return paints.count() > 0; }, 10000));
        QVERIFY2(!paints.rects().front().intersects(settled), echo);
        QVERIFY(screenMatchesFullRepaint(f));
    }
    // Output that streams is painted again soon: nothing settles between its frames.
    TerminalTimings timings = f.view->timings();
    timings.frameIntervalMs = 3000;
    f.view->setTimings(timings);
    QVERIFY(screenMatchesFullRepaint(f));
    f.advance(10000);
    paints.clear();
    f.term->writeUtf8("x");
    QCoreApplication::sendPostedEvents(&f.render(), QEvent::MetaCall); // painted at once
    QCOMPARE(paints.count(), 1);
    f.term->writeUtf8("y");
    QCoreApplication::sendPostedEvents(&f.render(), QEvent::MetaCall); // held for the frame
    f.settle();
    for (const QRect &r : paints.rects())
        QVERIFY(r.size() != QSize(1, 1));
}

TOLVEX_QTEST_CLASS(TerminalRepaintTest)
#include "TerminalRepaintTest.moc"
