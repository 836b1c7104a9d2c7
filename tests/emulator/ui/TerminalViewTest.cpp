#include "support/FakeClipboard.h"
#include "support/QtTestCase.h"
#include "ViewFixture.h"

#include "emulator/core/buffer/BufferLine.h"
#include "emulator/ui/KeyMapping.h"
#include "emulator/ui/PaletteBuilder.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QPainter>
#include <QStyleHints>
#include <QInputMethodEvent>

#include <cmath>
#include <optional>

using namespace tolvex::emu;
using namespace tolvex::emu::test;
using tolvex::test::FakeClipboard;

Q_DECLARE_METATYPE(std::optional<TerminalKey>)

class TerminalViewTest : public QObject {
    Q_OBJECT
private slots:
    void keyMapping_data();
    void keyMapping();
    void keysReachTerminal_data();
    void keysReachTerminal();
    void typedTextReportsCursorAndScrolls();
    void defaultBindings();
    void ownerHandlerAndEmptyBindings();
    void inputMethodComposesAndCommits();
    void mouseReports_data();
    void mouseReports();
    void mouseReportsCountScreenRows();
    void secondaryPressWithoutMouseMode();
    void middleClickPastes_data();
    void middleClickPastes();
    void mouseSelectionIsThePrimarySelection_data();
    void mouseSelectionIsThePrimarySelection();
    void readOnlyReportsNothing();
    void doubleTapSelectsWord();
    void dragSelects_data();
    void dragSelects();
    void wordAtLastColumn();
    void longPressSelectsWords();
    void dragAutoScrolls();
    void wheelInAlternateBuffer();
    void wheelInMainBufferScrollsBack();
    void wheelReportsOnePerNotch_data();
    void wheelReportsOnePerNotch();
    void remoteMouseOrLocalSelection_data();
    void remoteMouseOrLocalSelection();
    void dragsAreReportedAsMotion_data();
    void dragsAreReportedAsMotion();
    void tripleClickSelectsTheWrappedLine();
    void shiftKeysAreTheViewsOwn();
    void colourQueriesAnswerTheTheme();
    void dragNearTheTopAutoScrollsUp();
    void cursorShowsWhileComposingWhenHidden();
    void followsOutputUntilScrolledAway();
    void resizeReportsGrid();
    void fontChangeRefitsGrid();
    void controllerAndTerminalLifetimes();
    void palette();
    void aRestyledApplicationKeepsTheThemesBackground();
    void paintsAttributes();
    void paintsAScrollBackLineAsItWasOnTheScreen();
    void paintsCursorAndSelection();
    void paintsWideCharacterOverTwoCells();
    void textGlyphsTakeColourAndWeight_data();
    void textGlyphsTakeColourAndWeight();
    void combiningMarksAreDrawn_data();
    void combiningMarksAreDrawn();
    void rowsOfOneBackgroundHaveNoSeams_data();
    void rowsOfOneBackgroundHaveNoSeams();
    void blinkingTextBlinks();
    void cacheKeysOnExactCellWords();
};

// ---- Keys -------------------------------------------------------------------

void TerminalViewTest::keyMapping_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<std::optional<TerminalKey>>("expected");
    QTest::newRow("A") << int(Qt::Key_A) << 0 << std::optional(TerminalKey::keyA);
    QTest::newRow("Z") << int(Qt::Key_Z) << 0 << std::optional(TerminalKey::keyZ);
    QTest::newRow("7") << int(Qt::Key_7) << 0 << std::optional(TerminalKey::digit7);
    QTest::newRow("keypad 7") << int(Qt::Key_7) << int(Qt::KeypadModifier) << std::optional(TerminalKey::numpad7);
    QTest::newRow("return") << int(Qt::Key_Return) << 0 << std::optional(TerminalKey::enter);
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                  << std::optional(TerminalKey::numpadEnter);
    QTest::newRow("backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << std::optional(TerminalKey::tab);
    QTest::newRow("F12") << int(Qt::Key_F12) << 0 << std::optional(TerminalKey::f12);
    QTest::newRow("delete") << int(Qt::Key_Delete) << 0 << std::optional(TerminalKey::deleteKey);
    QTest::newRow("keypad home") << int(Qt::Key_Home) << int(Qt::KeypadModifier) << std::optional(TerminalKey::home);
    QTest::newRow("grave") << int(Qt::Key_QuoteLeft) << 0 << std::optional(TerminalKey::backquote);
    QTest::newRow("underscore") << int(Qt::Key_Underscore) << int(Qt::ShiftModifier)
                                << std::optional(TerminalKey::minus);
    QTest::newRow("exclamation") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << std::optional<TerminalKey>();
    QTest::newRow("unknown") << int(Qt::Key_unknown) << 0 << std::optional<TerminalKey>();
}

void TerminalViewTest::keyMapping() {
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(std::optional<TerminalKey>, expected);
    QCOMPARE(keyToTerminalKey(key, Qt::KeyboardModifiers(mods)), expected);
}

void TerminalViewTest::keysReachTerminal_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("letter as text") << "" << int(Qt::Key_A) << 0 << "a"
                                    << "a";
    QTest::newRow("shifted punctuation as text") << "" << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << "!"
                                                 << "!";
    QTest::newRow("chinese text") << "" << int(Qt::Key_unknown) << 0 << "中"
                                  << "中";
    QTest::newRow("enter") << "" << int(Qt::Key_Return) << 0 << "\r"
                           << "\r";
    QTest::newRow("line feed mode enter") << "\x1b[20h" << int(Qt::Key_Return) << 0 << "\r"
                                          << "\r\n";
    QTest::newRow("arrow") << "" << int(Qt::Key_Up) << 0 << ""
                           << "\x1b[A";
    QTest::newRow("app cursor arrow") << "\x1b[?1h" << int(Qt::Key_Up) << 0 << ""
                                      << "\x1bOA";
    QTest::newRow("ctrl c") << "" << int(Qt::Key_C) << int(Qt::ControlModifier) << "\x03"
                            << "\x03";
    // Alt as xterm's meta-sends-escape: ESC and the character as typed.
    QTest::newRow("alt x") << "" << int(Qt::Key_X) << int(Qt::AltModifier) << "x"
                           << "\x1bx";
    QTest::newRow("alt shift f") << "" << int(Qt::Key_F) << int(Qt::AltModifier | Qt::ShiftModifier) << "F"
                                 << "\x1b"
                                    "F";
    QTest::newRow("alt period") << "" << int(Qt::Key_Period) << int(Qt::AltModifier) << "."
                                << "\x1b.";
    QTest::newRow("alt 3") << "" << int(Qt::Key_3) << int(Qt::AltModifier) << "3"
                           << "\x1b"
                              "3";
    QTest::newRow("alt shift 1 sends the typed !")
        << "" << int(Qt::Key_Exclam) << int(Qt::AltModifier | Qt::ShiftModifier) << "!"
        << "\x1b!";
    QTest::newRow("alt backspace") << "" << int(Qt::Key_Backspace) << int(Qt::AltModifier) << "\x08"
                                   << "\x1b\x7f";
    QTest::newRow("ctrl alt x") << "" << int(Qt::Key_X) << int(Qt::ControlModifier | Qt::AltModifier) << "\x18"
                                << "\x1b\x18";
    QTest::newRow("ctrl alt backspace") << "" << int(Qt::Key_Backspace) << int(Qt::ControlModifier | Qt::AltModifier)
                                        << "\x08"
                                        << "\x1b\x08";
    QTest::newRow("ctrl alt space") << "" << int(Qt::Key_Space) << int(Qt::ControlModifier | Qt::AltModifier) << " "
                                    << QString("\x1b") + QChar(0);
    QTest::newRow("ctrl slash") << "" << int(Qt::Key_Slash) << int(Qt::ControlModifier) << "\x1f"
                                << "\x1f";
    QTest::newRow("ctrl underscore") << "" << int(Qt::Key_Underscore) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                     << "\x1f"
                                     << "\x1f";
    QTest::newRow("ctrl minus") << "" << int(Qt::Key_Minus) << int(Qt::ControlModifier) << "-"
                                << "\x1f";
    QTest::newRow("ctrl space") << "" << int(Qt::Key_Space) << int(Qt::ControlModifier) << " " << QString(QChar(0));
    QTest::newRow("underscore as text") << "" << int(Qt::Key_Underscore) << int(Qt::ShiftModifier) << "_"
                                        << "_";
    QTest::newRow("alt gr is no alt") << "" << int(Qt::Key_At) << int(Qt::GroupSwitchModifier) << "@"
                                      << "@";
    QTest::newRow("tab") << "" << int(Qt::Key_Tab) << 0 << "\t"
                         << "\t";
    QTest::newRow("shift tab") << "" << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << ""
                               << "\x1b[Z";
    QTest::newRow("backspace") << "" << int(Qt::Key_Backspace) << 0 << "\x08"
                               << "\x7f";
    QTest::newRow("escape") << "" << int(Qt::Key_Escape) << 0 << "\x1b"
                            << "\x1b";
    // Modified cursor and function keys as xterm: 1 + Shift 1 + Alt 2 + Control 4.
    QTest::newRow("shift up") << "" << int(Qt::Key_Up) << int(Qt::ShiftModifier) << ""
                              << "\x1b[1;2A";
    QTest::newRow("shift left") << "" << int(Qt::Key_Left) << int(Qt::ShiftModifier) << ""
                                << "\x1b[1;2D";
    QTest::newRow("alt down") << "" << int(Qt::Key_Down) << int(Qt::AltModifier) << ""
                              << "\x1b[1;3B";
    QTest::newRow("ctrl shift right") << "" << int(Qt::Key_Right) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                      << ""
                                      << "\x1b[1;6C";
    QTest::newRow("shift f1") << "" << int(Qt::Key_F1) << int(Qt::ShiftModifier) << ""
                              << "\x1b[1;2P";
    QTest::newRow("ctrl alt f4") << "" << int(Qt::Key_F4) << int(Qt::ControlModifier | Qt::AltModifier) << ""
                                 << "\x1b[1;7S";
    // The control characters of the digit row.
    QTest::newRow("ctrl 2") << "" << int(Qt::Key_2) << int(Qt::ControlModifier) << "" << QString(QChar(0));
    QTest::newRow("ctrl @") << "" << int(Qt::Key_At) << int(Qt::ControlModifier | Qt::ShiftModifier) << ""
                            << QString(QChar(0));
    QTest::newRow("ctrl 6") << "" << int(Qt::Key_6) << int(Qt::ControlModifier) << ""
                            << "\x1e";
    QTest::newRow("ctrl ^") << "" << int(Qt::Key_AsciiCircum) << int(Qt::ControlModifier | Qt::ShiftModifier) << ""
                            << "\x1e";
    QTest::newRow("ctrl 8") << "" << int(Qt::Key_8) << int(Qt::ControlModifier) << ""
                            << "\x7f";
    QTest::newRow("ctrl ?") << "" << int(Qt::Key_Question) << int(Qt::ControlModifier | Qt::ShiftModifier) << ""
                            << "\x7f";
    // AltGr, reported as Control and Alt on Windows, types the character.
    QTest::newRow("altgr @") << "" << int(Qt::Key_At) << int(Qt::ControlModifier | Qt::AltModifier) << "@"
                             << "@";
    // Control and Shift with a letter: no encoder answers and the control
    // character the platform attaches is not typed text.
    QTest::newRow("ctrl shift a") << "" << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier) << "\x01"
                                  << "";
}

void TerminalViewTest::keysReachTerminal() {
    QFETCH(QString, setup);
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    ViewFixture f;
    f.write(setup.toStdString());
    f.key(key, Qt::KeyboardModifiers(mods), text);
    QCOMPARE(f.takeOutput(), expected);
}

void TerminalViewTest::typedTextReportsCursorAndScrolls() {
    ViewFixture f;
    for (int i = 0; i < 100; ++i)
        f.write("line " + std::to_string(i) + "\r\n");
    f.write("$ ");
    QScrollBar *bar = f.view->verticalScrollBar();
    bar->setValue(0);
    f.settle();
    QVERIFY(!f.render().stickToBottom());

    const int cursorLine = f.term->buffer().absoluteCursorY();
    const QPointF expectedCursor(2 * f.cell().width(), cursorLine * f.cell().height()); // scrolled to the top
    QString inserted;
    QRectF rect;
    QRectF globalRect;
    f.view->onTextInsert = [&](const QString &t, const QRectF &r, const QRectF &g) {
        inserted = t;
        rect = r;
        globalRect = g;
        QCOMPARE(f.out, std::u32string(U"k")); // on its way before the owner hears of it
    };
    f.key(Qt::Key_K, Qt::NoModifier, "k");
    QCOMPARE(inserted, QString("k"));
    QCOMPARE(f.takeOutput(), QString("k"));
    // Typing jumps to the newest line; the cursor is at column 2 of the last screen row.
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(f.render().stickToBottom());
    QCOMPARE(rect.topLeft(), expectedCursor);
    QCOMPARE(rect.size(), f.cell());
    QCOMPARE(globalRect.topLeft(), rect.topLeft() + QPointF(f.viewport()->mapToGlobal(QPoint(0, 0))));
}

void TerminalViewTest::defaultBindings() {
    ViewFixture f;
    f.write("hello world");
    // Ctrl+A selects the visible screen, not the scroll-back.
    f.key(Qt::Key_A, Qt::ControlModifier, "\x01");
    auto sel = f.view->controller()->selection();
    QVERIFY(sel);
    const int rows = f.term->height();
    const int lines = f.term->buffer().height();
    QCOMPARE(sel->begin, (CellOffset{0, lines - rows}));
    QCOMPARE(sel->end, (CellOffset{f.term->width(), lines - 1}));
    QVERIFY(f.out.empty());

    // Ctrl+Shift+C copies and keeps the selection; nothing reaches the terminal.
    f.render().selectWord(f.cellCenter(7, 0));
    f.key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "\x03");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("world"));
    QVERIFY(f.view->controller()->selection());
    QVERIFY(f.out.empty());

    // Ctrl+V pastes, bracketed when asked for, and clears the selection.
    f.write("\x1b[?2004h");
    QGuiApplication::clipboard()->setText("ls -l");
    f.key(Qt::Key_V, Qt::ControlModifier, "\x16");
    QCOMPARE(f.takeOutput(), QString("\x1b[200~ls -l\x1b[201~"));
    QVERIFY(!f.view->controller()->selection());

    // Ctrl+C is no binding: the terminal sends the control character.
    f.key(Qt::Key_C, Qt::ControlModifier, "\x03");
    QCOMPARE(f.takeOutput(), QString("\x03"));
    // Copy without a selection does nothing and still keeps the key.
    QGuiApplication::clipboard()->setText("kept");
    f.key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "\x03");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("kept"));
    QVERIFY(f.out.empty());
}

void TerminalViewTest::ownerHandlerAndEmptyBindings() {
    ViewFixture f;
    f.view->setKeyShortcuts(TerminalShortcuts{});
    QGuiApplication::clipboard()->setText("nope");
    f.key(Qt::Key_V, Qt::ControlModifier, "\x16");
    QCOMPARE(f.takeOutput(), QString("\x16"));

    int asked = 0;
    TerminalKeyResult answer = TerminalKeyResult::handled;
    f.view->onKeyEvent = [&](QKeyEvent *) {
        ++asked;
        return answer;
    };
    f.key(Qt::Key_A, Qt::NoModifier, "a");
    f.key(Qt::Key_Return, Qt::NoModifier, "\r");
    QCOMPARE(asked, 2);
    QVERIFY(f.out.empty());
    // Skipping the handlers still lets the text input have the key's text.
    answer = TerminalKeyResult::skipRemainingHandlers;
    f.key(Qt::Key_Up);
    f.key(Qt::Key_B, Qt::NoModifier, "b");
    QCOMPARE(f.takeOutput(), QString("b"));
    answer = TerminalKeyResult::ignored;
    f.key(Qt::Key_Up);
    QCOMPARE(f.takeOutput(), QString("\x1b[A"));
}

void TerminalViewTest::inputMethodComposesAndCommits() {
    ViewFixture f;
    f.view->setFocus();
    f.write("\x1b[?25l"); // hidden cursor: still drawn while composing
    QStringList inserted;
    f.view->onTextInsert = [&](const QString &t, const QRectF &, const QRectF &) { inserted << t; };

    QInputMethodEvent preedit("ni", {});
    QCoreApplication::sendEvent(f.view.get(), &preedit);
    QCOMPARE(f.view->composingText(), QString("ni"));
    // No key reaches the terminal while composing.
    f.key(Qt::Key_X, Qt::NoModifier, "x");
    f.key(Qt::Key_Return, Qt::NoModifier, "\r");
    QVERIFY(f.out.empty());
    QVERIFY(inserted.isEmpty());
    const QImage composing = f.grabViewport();
    // The composing text stands on the theme background at the cursor, underlined in the pen's colour.
    bool sawText = false;
    for (int x = 0; x < int(2 * f.cell().width()); ++x)
        for (int y = 0; y < int(f.cell().height()); ++y)
            sawText |= near(composing.pixel(x, y), testTheme().foreground.rgb(), 40);
    QVERIFY(sawText);

    QInputMethodEvent commit;
    commit.setCommitString("你好");
    QCoreApplication::sendEvent(f.view.get(), &commit);
    QCOMPARE(f.view->composingText(), QString());
    QCOMPARE(f.takeOutput(), QString("你好"));
    QCOMPARE(inserted, QStringList{"你好"});

    // A commit that is one key's label with a key-table record goes as that record.
    QInputMethodEvent tab;
    tab.setCommitString("\t");
    QCoreApplication::sendEvent(f.view.get(), &tab);
    QCOMPARE(f.takeOutput(), QString("\t"));

    // Ending composition without text clears it and passes the empty text on.
    QInputMethodEvent again("zh", {});
    QCoreApplication::sendEvent(f.view.get(), &again);
    inserted.clear();
    const int calls = f.outputCalls;
    QInputMethodEvent cancel("", {});
    QCoreApplication::sendEvent(f.view.get(), &cancel);
    QCOMPARE(f.view->composingText(), QString());
    QCOMPARE(inserted, QStringList{QString()});
    QCOMPARE(f.outputCalls, calls + 1);
    QVERIFY(f.out.empty());

    // A read-only view takes no input-method text.
    f.view->setReadOnly(true);
    QInputMethodEvent ro;
    ro.setCommitString("x");
    QCoreApplication::sendEvent(f.view.get(), &ro);
    QVERIFY(f.out.empty());
    QCOMPARE(f.view->inputMethodQuery(Qt::ImEnabled).toBool(), false);
}

// ---- Mouse ------------------------------------------------------------------

void TerminalViewTest::mouseReports_data() {
    QTest::addColumn<QString>("modes");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("expected");
    // Cell (3, 2): column 4, row 3 on the wire.
    QTest::newRow("sgr left press and release")
        << "\x1b[?1000h\x1b[?1006h" << int(Qt::LeftButton) << "\x1b[<0;4;3M\x1b[<0;4;3m";
    QTest::newRow("sgr right") << "\x1b[?1000h\x1b[?1006h" << int(Qt::RightButton) << "\x1b[<2;4;3M\x1b[<2;4;3m";
    // As xterm: the middle button is reported as itself, and nothing is pasted.
    QTest::newRow("sgr middle") << "\x1b[?1000h\x1b[?1006h" << int(Qt::MiddleButton) << "\x1b[<1;4;3M\x1b[<1;4;3m";
    QTest::newRow("click only: middle press alone") << "\x1b[?9h" << int(Qt::MiddleButton) << "\x1b[M!$#";
    QTest::newRow("normal encoding") << "\x1b[?1000h" << int(Qt::LeftButton) << "\x1b[M $#\x1b[M#$#";
    QTest::newRow("click only: press alone") << "\x1b[?9h" << int(Qt::LeftButton) << "\x1b[M $#";
    QTest::newRow("no mouse mode") << "" << int(Qt::LeftButton) << "";
}

void TerminalViewTest::mouseReports() {
    QFETCH(QString, modes);
    QFETCH(int, button);
    QFETCH(QString, expected);
    ViewFixture f;
    FakeClipboard clipboard;
    clipboard.clipboard = clipboard.selection = "pasted";
    f.view->setClipboard(&clipboard);
    f.write(modes.toStdString());
    int secondary = 0;
    f.view->onSecondaryTapDown = [&](QPointF, CellOffset) { ++secondary; };
    f.click(f.cellCenter(3, 2), Qt::MouseButton(button));
    QCOMPARE(f.takeOutput(), expected);
    // A reported secondary press does not reach the owner.
    QCOMPARE(secondary, 0);
}

// With 100 lines of history the remote program still counts rows from the top
// of its screen, and a click on a history line is not its business.
void TerminalViewTest::mouseReportsCountScreenRows() {
    ViewFixture f;
    const int rows = f.term->height();
    for (int i = 0; i < 100 + rows - 1; ++i)
        f.write("line " + std::to_string(i) + "\r\n");
    f.write("\x1b[?1000h\x1b[?1006h");
    const int history = f.term->buffer().scrollBack();
    QCOMPARE(history, 100);
    QVERIFY(f.render().stickToBottom());
    auto clickOn = [&f](int column, int line) {
        const QPointF at = f.cellCenter(column, line);
        QVERIFY(f.viewport()->rect().contains(at.toPoint()));
        f.click(at);
        f.advance(f.view->timings().doubleTapTimeoutMs + 1); // no double taps
    };

    // At the bottom: visible row 2 is screen row 3 on the wire.
    clickOn(4, history + 2);
    QCOMPARE(f.takeOutput(), QString("\x1b[<0;5;3M\x1b[<0;5;3m"));

    // Scrolled up so that three history lines show above the screen.
    QScrollBar *bar = f.view->verticalScrollBar();
    bar->setValue(int(std::lround((history - 3) * f.cell().height())));
    f.settle();
    QVERIFY(!f.render().stickToBottom());
    clickOn(4, history - 2);
    QCOMPARE(f.takeOutput(), QString());
    clickOn(4, history - 1);
    QCOMPARE(f.takeOutput(), QString());
    clickOn(6, history);
    QCOMPARE(f.takeOutput(), QString("\x1b[<0;7;1M\x1b[<0;7;1m"));
    clickOn(0, history + 3);
    QCOMPARE(f.takeOutput(), QString("\x1b[<0;1;4M\x1b[<0;1;4m"));
}

void TerminalViewTest::secondaryPressWithoutMouseMode() {
    ViewFixture f;
    FakeClipboard clipboard; // empty: a middle click pastes nothing
    f.view->setClipboard(&clipboard);
    f.write("abc");
    std::optional<CellOffset> cell;
    f.view->onSecondaryTapDown = [&](QPointF, CellOffset c) { cell = c; };
    f.click(f.cellCenter(5, 1), Qt::RightButton);
    QCOMPARE(cell, std::optional(CellOffset{5, 1}));
    cell.reset();
    // The middle button pastes; it does not open the owner's right-click action.
    f.click(f.cellCenter(2, 0), Qt::MiddleButton);
    QVERIFY(!cell);
    QVERIFY(f.out.empty());
}

void TerminalViewTest::middleClickPastes_data() {
    QTest::addColumn<bool>("withSelection");
    QTest::addColumn<QString>("modes");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the primary selection, not the clipboard") << true << "" << false << "from primary"
                                                              << "from primary";
    QTest::newRow("bracketed when the program asked") << true << "\x1b[?2004h" << false << "from primary"
                                                      << "\x1b[200~from primary\x1b[201~";
    QTest::newRow("CR LF arrives as LF") << true << "" << false << "one\r\ntwo"
                                         << "one\ntwo";
    QTest::newRow("no primary selection: the clipboard") << false << "" << false << ""
                                                         << "from clipboard";
    QTest::newRow("read-only: nothing") << true << "" << true << "from primary"
                                        << "";
}

void TerminalViewTest::middleClickPastes() {
    QFETCH(bool, withSelection);
    QFETCH(QString, modes);
    QFETCH(bool, readOnly);
    QFETCH(QString, primary);
    QFETCH(QString, expected);
    ViewFixture f;
    FakeClipboard clipboard(withSelection);
    clipboard.clipboard = "from clipboard";
    clipboard.selection = primary;
    f.view->setClipboard(&clipboard);
    f.view->setReadOnly(readOnly);
    f.write(modes.toStdString() + "some words");
    int secondary = 0;
    f.view->onSecondaryTapDown = [&](QPointF, CellOffset) { ++secondary; };
    f.render().selectWord(f.cellCenter(1, 0));
    f.press(f.cellCenter(3, 2), Qt::MiddleButton);
    QVERIFY(f.out.empty()); // the release pastes, as in X11 programs
    f.release(f.cellCenter(3, 2), Qt::MiddleButton);
    QCOMPARE(f.takeOutput(), expected);
    QCOMPARE(secondary, 0);
    // Pasting neither changes the selection nor copies it anywhere.
    QCOMPARE(f.render().selectedText(), std::optional<QString>("some"));
    QCOMPARE(clipboard.clipboard, QString("from clipboard"));
    QCOMPARE(clipboard.selection, primary);
}

void TerminalViewTest::mouseSelectionIsThePrimarySelection_data() {
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("withSelection");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QStringList>("ended");
    QTest::newRow("drag") << "drag" << true << "two thr" << QStringList{"two thr"};
    QTest::newRow("double click") << "double" << true << "three" << QStringList{"three"};
    QTest::newRow("long press: primary only") << "long" << true << "two" << QStringList{};
    QTest::newRow("plain click selects nothing") << "click" << true << "before" << QStringList{};
    QTest::newRow("no primary selection: owner still told") << "double" << false << "" << QStringList{"three"};
}

void TerminalViewTest::mouseSelectionIsThePrimarySelection() {
    QFETCH(QString, gesture);
    QFETCH(bool, withSelection);
    QFETCH(QString, primary);
    QFETCH(QStringList, ended);
    ViewFixture f;
    FakeClipboard clipboard(withSelection);
    clipboard.clipboard = "clipboard";
    clipboard.setText("before", QClipboard::Selection);
    f.view->setClipboard(&clipboard);
    f.write("one two three four");
    QStringList reported;
    f.view->onSelectionEnd = [&](const QString &t) { reported << t; };
    if (gesture == "drag") {
        f.drag(f.cellCenter(4, 0), f.cellCenter(10, 0));
    } else if (gesture == "double") {
        f.click(f.cellCenter(9, 0));
        f.press(f.cellCenter(9, 0));
        QVERIFY(reported.isEmpty()); // told when the button is let go
        f.release(f.cellCenter(9, 0));
    } else if (gesture == "long") {
        TerminalTimings timings = f.view->timings();
        timings.longPressMs = 1;
        f.view->setTimings(timings);
        f.press(f.cellCenter(5, 0));
        QTRY_VERIFY_WITH_TIMEOUT(f.render().selectedText(), 30000);
        f.release(f.cellCenter(5, 0));
    } else {
        f.click(f.cellCenter(5, 0));
    }
    QCOMPARE(clipboard.text(QClipboard::Selection), primary);
    QCOMPARE(reported, ended);
    QCOMPARE(clipboard.clipboard, QString("clipboard")); // copy-on-select is the owner's choice
}

void TerminalViewTest::readOnlyReportsNothing() {
    ViewFixture f;
    f.view->setReadOnly(true);
    f.write("\x1b[?1000h\x1b[?1006hsome words here");
    f.view->clearFocus();
    f.click(f.cellCenter(1, 0));
    QVERIFY(f.out.empty());
    QVERIFY(f.view->hasFocus()); // taps still focus
    f.drag(f.cellCenter(0, 0), f.cellCenter(3, 0));
    QCOMPARE(f.render().selectedText(), std::optional<QString>("some"));
    // Keys still pass through the encoders; typed text does not.
    f.key(Qt::Key_Up);
    f.key(Qt::Key_A, Qt::NoModifier, "a");
    QCOMPARE(f.takeOutput(), QString("\x1b[A"));
}

void TerminalViewTest::doubleTapSelectsWord() {
    ViewFixture f;
    f.write("alpha beta gamma\r\nabcdefghijklmnopqrstuvwxyz");
    const QPointF onBeta = f.cellCenter(7, 0);
    const QPointF onLong = f.cellCenter(0, 1);
    f.click(onLong);
    f.click(onLong + QPointF(100, 0)); // within 100 px of the release: a double tap
    QCOMPARE(f.render().selectedText(), std::optional<QString>("abcdefghijklmnopqrstuvwxyz"));
    // A third quick press selects the line; a fourth is a plain press and clears it.
    f.click(onLong);
    QCOMPARE(f.render().selectedText(), std::optional<QString>("abcdefghijklmnopqrstuvwxyz"));
    f.click(onLong);
    QVERIFY(!f.render().selectedText());
    f.advance(f.view->timings().doubleTapTimeoutMs + 50);

    f.click(onLong);
    f.click(onLong + QPointF(101, 0));
    QVERIFY(!f.render().selectedText());
    f.advance(f.view->timings().doubleTapTimeoutMs + 50);

    f.advance(f.view->timings().doubleTapTimeoutMs + 50);
    f.click(onBeta);
    f.advance(f.view->timings().doubleTapTimeoutMs + 50);
    f.click(onBeta);
    QVERIFY(!f.render().selectedText());

    // A double tap off a word keeps the selection there is.
    f.advance(f.view->timings().doubleTapTimeoutMs + 50);
    f.click(onBeta);
    f.click(onBeta);
    QCOMPARE(f.render().selectedText(), std::optional<QString>("beta"));
    f.advance(f.view->timings().doubleTapTimeoutMs + 50);
    f.render().selectWord(f.cellCenter(40, 0));
    QCOMPARE(f.render().selectedText(), std::optional<QString>("beta"));
}

void TerminalViewTest::dragSelects_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QString>("expected");
    // Line n holds "n:" and the letters a… from column 2.
    QTest::newRow("forward on a line") << QPoint(2, 0) << QPoint(5, 0) << "abcd";
    QTest::newRow("backward on a line") << QPoint(5, 0) << QPoint(2, 0) << "abcd";
    QTest::newRow("down and right")
        << QPoint(3, 5) << QPoint(10, 8)
        << "bcdefghijklmnopqrst\n6:abcdefghijklmnopqrst\n7:abcdefghijklmnopqrst\n8:abcdefghi";
    QTest::newRow("down and left: both ends")
        << QPoint(10, 5) << QPoint(3, 8) << "ijklmnopqrst\n6:abcdefghijklmnopqrst\n7:abcdefghijklmnopqrst\n8:ab";
    QTest::newRow("up and right: both ends")
        << QPoint(10, 5) << QPoint(12, 3) << "klmnopqrst\n4:abcdefghijklmnopqrst\n5:abcdefghi";
    QTest::newRow("beyond the view clamps") << QPoint(2, 0) << QPoint(-5, -5) << "5:a";
}

void TerminalViewTest::dragSelects() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QString, expected);
    ViewFixture f;
    for (int i = 0; i < 10; ++i)
        f.write((i ? "\r\n" : "") + std::to_string(i) + ":abcdefghijklmnopqrst");
    QStringList ended;
    f.view->onSelectionEnd = [&](const QString &t) { ended << t; };
    if (QString(QTest::currentDataTag()) == "beyond the view clamps") {
        // The clamped cell is (0, 0): the selection runs back to the first cell.
        f.drag(f.cellCenter(from.x(), from.y()), QPointF(-50, -50));
        QCOMPARE(ended, QStringList{"0:a"});
        return;
    }
    f.drag(f.cellCenter(from.x(), from.y()), f.cellCenter(to.x(), to.y()));
    QCOMPARE(f.render().selectedText(), std::optional<QString>(expected));
    QCOMPARE(ended, QStringList{expected});
}

void TerminalViewTest::wordAtLastColumn() {
    ViewFixture f(QSize(200, 200));
    const int w = f.term->width();
    f.write(std::string(w - 4, ' ') + "tail");
    f.click(f.cellCenter(w - 1, 0));
    f.click(f.cellCenter(w - 1, 0));
    QCOMPARE(f.render().selectedText(), std::optional<QString>("tail"));
    f.advance(f.view->timings().doubleTapTimeoutMs + 1); // a press now would be a triple tap
    f.drag(f.cellCenter(w - 3, 0), f.cellCenter(w - 1, 0));
    QCOMPARE(f.render().selectedText(), std::optional<QString>("ail"));
}

void TerminalViewTest::longPressSelectsWords() {
    ViewFixture f;
    TerminalTimings timings = f.view->timings();
    timings.longPressMs = 1;
    f.view->setTimings(timings);
    f.write("one two three four");
    f.press(f.cellCenter(5, 0));
    QTRY_COMPARE_WITH_TIMEOUT(f.render().selectedText(), std::optional<QString>("two"), 30000);
    // Moving selects from the word where the press began to the word under the pointer.
    f.mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, f.cellCenter(15, 0));
    QCOMPARE(f.render().selectedText(), std::optional<QString>("two three four"));
    QStringList ended;
    f.view->onSelectionEnd = [&](const QString &t) { ended << t; };
    f.release(f.cellCenter(15, 0));
    QVERIFY(ended.isEmpty()); // drags and double taps report their end, a long press does not
    QCOMPARE(f.render().selectedText(), std::optional<QString>("two three four"));
}

void TerminalViewTest::dragAutoScrolls() {
    ViewFixture f;
    for (int i = 0; i < 200; ++i)
        f.write("line " + std::to_string(i) + "\r\n");
    QScrollBar *bar = f.view->verticalScrollBar();
    bar->setValue(0);
    f.settle();
    const qreal step = 7 * f.cell().height();
    const QPointF nearBottom(20, f.viewport()->height() - step + 10);
    f.press(QPointF(2, 5));
    f.mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, nearBottom);
    // A second update within 100 ms takes no further step.
    f.mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, nearBottom + QPointF(0, 1));
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), int(step), 30000);
    QTest::qWait(60);
    QCOMPARE(bar->value(), int(step)); // a pointer held still scrolls no further
    QVERIFY(!f.render().stickToBottom());
    f.release(nearBottom);
    QVERIFY(f.render().selectedText()->startsWith("line 0\nline 1\n"));
}

// The upward half of auto-scroll: a drag near the top of a view at the end
// scrolls it up by seven cells, then no further while the pointer stays.
void TerminalViewTest::dragNearTheTopAutoScrollsUp() {
    ViewFixture f;
    for (int i = 0; i < 200; ++i)
        f.write("line " + std::to_string(i) + "\r\n");
    QScrollBar *bar = f.view->verticalScrollBar();
    const int bottom = bar->value();
    QCOMPARE(bottom, bar->maximum());
    const qreal step = 7 * f.cell().height();
    const QPointF nearTop(20, step - 10);
    f.press(QPointF(40, f.viewport()->height() - 5));
    f.mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, nearTop);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bottom - int(step), 30000);
    f.mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, nearTop + QPointF(0, 1));
    QTest::qWait(60);
    QCOMPARE(bar->value(), bottom - int(step)); // within 100 ms: no second step
    QVERIFY(!f.render().stickToBottom());
    f.release(nearTop);
}

// A hidden cursor is drawn while an input method composes, so the user sees
// where the text goes; it hides again when the composition ends.
void TerminalViewTest::cursorShowsWhileComposingWhenHidden() {
    ViewFixture f;
    f.view->activateWindow();
    f.view->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(f.view->hasFocus(), 30000);
    f.write("ab\x1b[?25l");
    const QRgb cursor = testTheme().cursor.rgb();
    const QRgb background = testTheme().background.rgb();
    // The cursor cell's top-left corner: a filled block covers it, no glyph does.
    auto corner = [&f] { return ViewFixture::pixelIn(f.grabViewport(), f.cell(), 2, 0, 0.1, 0.1); };
    QVERIFY(near(corner(), background));
    QInputMethodEvent preedit("ni", {});
    QCoreApplication::sendEvent(f.view.get(), &preedit);
    QVERIFY(near(corner(), cursor));
    QInputMethodEvent cancel("", {});
    QCoreApplication::sendEvent(f.view.get(), &cancel);
    QVERIFY(near(corner(), background));
}

void TerminalViewTest::wheelInAlternateBuffer() {
    ViewFixture f;
    const qreal lh = f.render().lineHeight();
    f.write("\x1b[?1049h");
    // No mouse mode: arrow keys, one per whole line scrolled (a notch is three lines).
    f.wheel(QPoint(0, -120));
    QCOMPARE(f.takeOutput(), QString("\x1b[B\x1b[B\x1b[B"));
    f.wheel(QPoint(0, 120));
    QCOMPARE(f.takeOutput(), QString("\x1b[A\x1b[A\x1b[A"));
    // Each entry starts from offset 0; less than a line (toward zero) sends nothing.
    f.write("\x1b[?1049l\x1b[?1049h\x1b[?1h");
    f.wheel(QPoint(0, 1), QPoint(0, 10));
    QVERIFY(f.out.empty());
    const int up = int(std::ceil(lh)) - 10;
    f.wheel(QPoint(0, 1), QPoint(0, up));
    QCOMPARE(f.takeOutput(), QString("\x1bOA"));

    // With a mouse mode: one wheel report per notch at the cell of the
    // pointer, whatever the pixels scrolled (wheelReportsOnePerNotch).
    f.write("\x1b[?1000h\x1b[?1006h");
    f.wheel(QPoint(0, -120), QPoint(0, -50), f.cellCenter(4, 1));
    QCOMPARE(f.takeOutput(), QString("\x1b[<65;5;2M"));

    // Leaving the alternate buffer hands the wheel back to the scroll-back at once.
    f.write("\x1b[?1049l");
    QVERIFY(!f.term->isUsingAltBuffer());
    f.wheel(QPoint(0, 120));
    QCOMPARE(f.takeOutput(), QString());
}

void TerminalViewTest::wheelInMainBufferScrollsBack() {
    ViewFixture f;
    for (int i = 0; i < 60; ++i)
        f.write("x\r\n");
    QScrollBar *bar = f.view->verticalScrollBar();
    const int max = bar->value();
    QCOMPARE(max, bar->maximum());
    f.wheel(QPoint(0, 120));
    f.settle();
    QVERIFY(bar->value() < max);
    QVERIFY(!f.render().stickToBottom());
    QVERIFY(f.out.empty());
}

// In the alternate buffer a remote program that takes wheel reports gets one
// per notch (120 units of angle), parts of a notch from high-resolution wheels
// added up; with Shift held, and in the main buffer, the wheel stays local.
void TerminalViewTest::wheelReportsOnePerNotch_data() {
    QTest::addColumn<QString>("modes");
    QTest::addColumn<QList<int>>("angles");
    QTest::addColumn<int>("mods");
    QTest::addColumn<QString>("expected");
    const QString up = "\x1b[<64;1;1M";
    const QString down = "\x1b[<65;1;1M";
    const QString alt = "\x1b[?1049h\x1b[?1000h\x1b[?1006h";
    const QString main = "\x1b[?1000h\x1b[?1006h";
    QTest::newRow("one notch up") << alt << QList<int>{120} << 0 << up;
    QTest::newRow("one notch down") << alt << QList<int>{-120} << 0 << down;
    QTest::newRow("two notches in one event") << alt << QList<int>{-240} << 0 << down + down;
    QTest::newRow("high resolution: a report at the whole notch") << alt << QList<int>{40, 40, 39, 1, 60} << 0 << up;
    QTest::newRow("turned back: the part left over is dropped") << alt << QList<int>{100, -100, -20} << 0 << down;
    QTest::newRow("main buffer: the scroll-back") << main << QList<int>{120} << 0 << "";
    QTest::newRow("drag mode") << alt + "\x1b[?1002h" << QList<int>{120} << 0 << up;
    QTest::newRow("click-only takes no wheel: arrow keys") << "\x1b[?1049h\x1b[?9h" << QList<int>{120} << 0
                                                           << "\x1b[A\x1b[A\x1b[A";
    QTest::newRow("shift in the alternate buffer: arrow keys") << alt << QList<int>{120} << int(Qt::ShiftModifier)
                                                               << "\x1b[A\x1b[A\x1b[A";
    QTest::newRow("shift in the main buffer: the scroll-back") << main << QList<int>{120}
                                                               << int(Qt::ShiftModifier) << "";
}

void TerminalViewTest::wheelReportsOnePerNotch() {
    QFETCH(QString, modes);
    QFETCH(QList<int>, angles);
    QFETCH(int, mods);
    QFETCH(QString, expected);
    ViewFixture f;
    for (int i = 0; i < 60; ++i)
        f.write("x\r\n");
    f.write(modes.toStdString());
    QScrollBar *bar = f.view->verticalScrollBar();
    const int before = bar->value();
    for (const int angle : angles)
        f.wheel(QPoint(0, angle), QPoint(), f.cellCenter(0, f.term->buffer().scrollBack()),
                Qt::KeyboardModifiers(mods));
    f.settle();
    QCOMPARE(f.takeOutput(), expected);
    const bool scrolledBack = bar->value() < before;
    QCOMPARE(scrolledBack, QString(QTest::currentDataTag()).contains("scroll-back"));
}

// While the remote program has mouse reporting on, presses and drags are its
// own and select nothing here; Shift makes them local, as in xterm. Cells are
// (column, screen row); the screen holds "one two three" on row 0.
void TerminalViewTest::remoteMouseOrLocalSelection_data() {
    QTest::addColumn<QString>("modes");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("mods");
    QTest::addColumn<QString>("reports");
    QTest::addColumn<QString>("selected"); // "" for no selection
    QTest::addColumn<int>("menus");
    const QString sgr = "\x1b[?1000h\x1b[?1006h";
    QTest::newRow("drag: the program's") << sgr << "drag" << 0 << "\x1b[<0;1;1M\x1b[<0;7;1m"
                                         << "" << 0;
    QTest::newRow("shift drag: a local selection") << sgr << "drag" << int(Qt::ShiftModifier) << ""
                                                   << "one two" << 0;
    QTest::newRow("no mouse mode: a local selection") << "" << "drag" << 0 << ""
                                                      << "one two" << 0;
    QTest::newRow("click-only: the program's, no selection") << "\x1b[?9h" << "drag" << 0 << "\x1b[M !!"
                                                             << "" << 0;
    QTest::newRow("double click: reports, no word") << sgr << "double" << 0
                                                    << "\x1b[<0;5;1M\x1b[<0;5;1m\x1b[<0;5;1M\x1b[<0;5;1m"
                                                    << "" << 0;
    QTest::newRow("shift double click: the word") << sgr << "double" << int(Qt::ShiftModifier) << ""
                                                  << "two" << 0;
    QTest::newRow("long press: no word") << sgr << "long" << 0 << "\x1b[<0;5;1M\x1b[<0;5;1m"
                                         << "" << 0;
    QTest::newRow("right click: the program's, no menu") << sgr << "right" << 0 << "\x1b[<2;5;1M\x1b[<2;5;1m"
                                                         << "" << 0;
    QTest::newRow("shift right click: the menu") << sgr << "right" << int(Qt::ShiftModifier) << ""
                                                 << "" << 1;
    QTest::newRow("shift middle click: a paste") << sgr << "middle" << int(Qt::ShiftModifier) << "primary"
                                                 << "" << 0;
}

void TerminalViewTest::remoteMouseOrLocalSelection() {
    QFETCH(QString, modes);
    QFETCH(QString, gesture);
    QFETCH(int, mods);
    QFETCH(QString, reports);
    QFETCH(QString, selected);
    QFETCH(int, menus);
    ViewFixture f;
    FakeClipboard clipboard;
    clipboard.clipboard = "clipboard";
    clipboard.selection = "primary";
    f.view->setClipboard(&clipboard);
    f.write("one two three" + modes.toStdString());
    int menusShown = 0;
    f.view->onSecondaryTapDown = [&](QPointF, CellOffset) { ++menusShown; };
    const auto m = Qt::KeyboardModifiers(mods);
    const int top = f.term->buffer().scrollBack();
    if (gesture == "drag") {
        f.drag(f.cellCenter(0, top), f.cellCenter(6, top), m);
    } else if (gesture == "double") {
        f.click(f.cellCenter(4, top), Qt::LeftButton, m);
        f.click(f.cellCenter(4, top), Qt::LeftButton, m);
    } else if (gesture == "long") {
        TerminalTimings timings = f.view->timings();
        timings.longPressMs = 1;
        f.view->setTimings(timings);
        f.press(f.cellCenter(4, top), Qt::LeftButton, m);
        QTest::qWait(20);
        f.release(f.cellCenter(4, top), Qt::LeftButton, m);
    } else if (gesture == "right") {
        f.click(f.cellCenter(4, top), Qt::RightButton, m);
    } else {
        f.click(f.cellCenter(4, top), Qt::MiddleButton, m);
    }
    QCOMPARE(f.takeOutput(), reports);
    QCOMPARE(f.render().selectedText().value_or(QString()), selected);
    QCOMPARE(menusShown, menus);
    // A selection the program's gestures did not make leaves the primary selection alone.
    if (selected.isEmpty())
        QCOMPARE(clipboard.selection, QString("primary"));
}

// The drag of a reported press goes to the program as motion, once per cell,
// in the modes that ask for it; the any-motion mode also gets moves with no
// button held.
void TerminalViewTest::dragsAreReportedAsMotion_data() {
    QTest::addColumn<QString>("modes");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1000: press and release only") << "\x1b[?1000h\x1b[?1006h" << false
                                                  << "\x1b[<0;1;1M\x1b[<0;4;1m";
    QTest::newRow("1002: a motion report per cell") << "\x1b[?1002h\x1b[?1006h" << false
                                                    << "\x1b[<0;1;1M\x1b[<32;2;1M\x1b[<32;4;1M\x1b[<0;4;1m";
    QTest::newRow("1002: no report for moves without a button") << "\x1b[?1002h\x1b[?1006h" << true << "";
    QTest::newRow("1003: moves without a button") << "\x1b[?1003h\x1b[?1006h" << true
                                                  << "\x1b[<35;2;1M\x1b[<35;4;1M";
}

void TerminalViewTest::dragsAreReportedAsMotion() {
    QFETCH(QString, modes);
    QFETCH(bool, hover);
    QFETCH(QString, expected);
    ViewFixture f;
    f.write(modes.toStdString());
    const Qt::MouseButtons held = hover ? Qt::NoButton : Qt::LeftButton;
    if (!hover)
        f.press(f.cellCenter(0, 0));
    // Two moves inside cell 1, one to cell 3.
    f.mouse(QEvent::MouseMove, Qt::NoButton, held, f.cellCenter(1, 0));
    f.mouse(QEvent::MouseMove, Qt::NoButton, held, f.cellCenter(1, 0) + QPointF(2, 0));
    f.mouse(QEvent::MouseMove, Qt::NoButton, held, f.cellCenter(3, 0));
    if (!hover)
        f.release(f.cellCenter(3, 0));
    QCOMPARE(f.takeOutput(), expected);
    QVERIFY(!f.render().selectedText());
}

void TerminalViewTest::tripleClickSelectsTheWrappedLine() {
    ViewFixture f(QSize(200, 300));
    const int w = f.term->width();
    // A line wrapped over two rows, with lines before and after it.
    const std::string wrapped = std::string(size_t(w), 'a') + "bb cc";
    f.write("before\r\n" + wrapped + "\r\nafter");
    QStringList ended;
    f.view->onSelectionEnd = [&](const QString &t) { ended << t; };
    const QPointF onSecondRow = f.cellCenter(1, 2);
    f.click(onSecondRow);
    f.click(onSecondRow);
    QCOMPARE(f.render().selectedText(), std::optional<QString>("bb"));
    f.click(onSecondRow);
    QCOMPARE(f.render().selectedText(), std::optional<QString>(QString::fromStdString(wrapped)));
    QCOMPARE(ended, (QStringList{"bb", QString::fromStdString(wrapped)}));
    // From the first row of the line as well, and only within the double-tap window.
    f.advance(f.view->timings().doubleTapTimeoutMs + 50);
    const QPointF onFirstRow = f.cellCenter(3, 1);
    f.click(onFirstRow);
    f.click(onFirstRow);
    f.advance(f.view->timings().doubleTapTimeoutMs + 1);
    f.click(onFirstRow);
    QVERIFY(!f.render().selectedText()); // too late: a plain press
    f.advance(f.view->timings().doubleTapTimeoutMs + 50);
    f.click(onFirstRow);
    f.click(onFirstRow);
    f.click(onFirstRow);
    QCOMPARE(f.render().selectedText(), std::optional<QString>(QString::fromStdString(wrapped)));
}

// Shift with Insert, PgUp and PgDn is the view's, as in xterm: a paste of the
// primary selection and paging through the scroll-back; in the alternate
// buffer, which has none, Shift+PgUp goes to the program.
void TerminalViewTest::shiftKeysAreTheViewsOwn() {
    ViewFixture f;
    FakeClipboard clipboard;
    clipboard.clipboard = "from clipboard";
    clipboard.selection = "from primary";
    f.view->setClipboard(&clipboard);
    for (int i = 0; i < 200; ++i)
        f.write("line " + std::to_string(i) + "\r\n");
    QScrollBar *bar = f.view->verticalScrollBar();
    const int bottom = bar->value();
    QCOMPARE(bottom, bar->maximum());
    f.key(Qt::Key_PageUp, Qt::ShiftModifier);
    QCOMPARE(bar->value(), bottom - bar->pageStep());
    f.key(Qt::Key_PageUp, Qt::ShiftModifier);
    f.key(Qt::Key_PageDown, Qt::ShiftModifier);
    QCOMPARE(bar->value(), bottom - bar->pageStep());
    QVERIFY(f.out.empty());
    f.key(Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(f.takeOutput(), QString("from primary"));
    f.key(Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.takeOutput(), QString("\x1b[5;6~"));
    f.write("\x1b[?1049h");
    f.key(Qt::Key_PageUp, Qt::ShiftModifier);
    QCOMPARE(f.takeOutput(), QString("\x1b[5;2~"));
    f.key(Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(f.takeOutput(), QString("from primary"));
}

// The colour queries are answered with the view's theme, and follow a change of it.
void TerminalViewTest::colourQueriesAnswerTheTheme() {
    ViewFixture f;
    f.write("\x1b]10;?\x07\x1b]11;?\x1b\\\x1b]12;?\x07\x1b]4;1;?;200;?\x07");
    QCOMPARE(f.takeOutput(), QString("\x1b]10;rgb:d0d0/d0d0/d0d0\x07\x1b]11;rgb:1010/1010/1010\x1b\\"
                                     "\x1b]12;rgb:0000/ffff/0000\x07\x1b]4;1;rgb:e0e0/1010/1010\x07"
                                     "\x1b]4;200;rgb:ffff/0000/d7d7\x07"));
    // A translucent foreground is answered as it shows over the background.
    TerminalTheme light = testTheme();
    light.foreground = QColor(0, 0, 0, 0x80);
    light.background = QColor(0xFF, 0xFF, 0xFF);
    f.view->setTheme(light);
    f.write("\x1b]10;?;?\x07");
    QCOMPARE(f.takeOutput(), QString("\x1b]10;rgb:7f7f/7f7f/7f7f\x07\x1b]11;rgb:ffff/ffff/ffff\x07"));
    // A terminal the view is given answers with the view's theme too.
    auto other = std::make_shared<Terminal>(1000);
    std::u32string out;
    other->onOutput = [&](const std::u32string &s) { out += s; };
    f.view->setTerminal(other);
    other->writeUtf8("\x1b]11;?\x07");
    QCOMPARE(QString::fromStdU32String(out), QString("\x1b]11;rgb:ffff/ffff/ffff\x07"));
}

void TerminalViewTest::followsOutputUntilScrolledAway() {
    ViewFixture f;
    QScrollBar *bar = f.view->verticalScrollBar();
    for (int i = 0; i < 50; ++i)
        f.write("a\r\n");
    QCOMPARE(bar->value(), bar->maximum());
    const int lh = int(std::lround(f.cell().height()));
    bar->setValue(bar->maximum() - lh);
    f.settle();
    const int held = bar->value();
    for (int i = 0; i < 5; ++i)
        f.write("b\r\n");
    QCOMPARE(bar->value(), held);
    QVERIFY(bar->maximum() > held + lh);
    bar->setValue(bar->maximum());
    f.settle();
    f.write("c\r\n");
    QCOMPARE(bar->value(), bar->maximum());

    // Once the ring is full, lines leaving it do not move the lines the user reads.
    for (int i = 0; i < 1100; ++i)
        f.write("n" + std::to_string(i) + "\r\n");
    bar->setValue(bar->maximum() / 2);
    f.settle();
    const CellOffset top = f.render().getCellOffset(QPointF(0, 1));
    const QString before = QString::fromStdU32String(f.term->buffer().lines().get(top.y)->getText());
    for (int i = 0; i < 10; ++i)
        f.write("more\r\n");
    const CellOffset after = f.render().getCellOffset(QPointF(0, 1));
    QCOMPARE(QString::fromStdU32String(f.term->buffer().lines().get(after.y)->getText()), before);
}

void TerminalViewTest::resizeReportsGrid() {
    ViewFixture f;
    const QSizeF c = f.cell();
    QVERIFY(!f.resizes.empty());
    auto expect = [&](int w, int h) {
        return std::array<int, 4>{int(w / c.width()), int(h / c.height()), int(std::lround(c.width())),
                                  int(std::lround(c.height()))};
    };
    QCOMPARE(f.resizes.back(), expect(800, 400));
    QCOMPARE(f.term->width(), f.resizes.back()[0]);
    QCOMPARE(f.term->height(), f.resizes.back()[1]);
    const auto count = f.resizes.size();
    f.view->resize(800, 400 + 1); // same grid: no report
    QCOMPARE(f.resizes.size(), count);
    f.view->setPadding(QMargins(10, 10, 10, 10));
    f.view->resize(620, 300);
    QCOMPARE(f.resizes.back(), expect(600, 280));
    // A box no larger than one cell leaves the terminal as it was.
    f.view->setPadding(QMargins());
    const auto last = f.resizes.size();
    f.view->resize(int(c.width()), int(c.height()));
    QCOMPARE(f.resizes.size(), last);
}

void TerminalViewTest::fontChangeRefitsGrid() {
    ViewFixture f;
    const int cols = f.term->width();
    f.view->setFont(testStyle(24));
    const QSizeF c = f.cell();
    QVERIFY(c.width() > 12);
    QCOMPARE(c.height(), 24 * 1.2);
    QCOMPARE(f.term->width(), int(800 / c.width()));
    QVERIFY(f.term->width() < cols);
    QCOMPARE(f.resizes.back()[3], int(std::lround(c.height())));
    QCOMPARE(f.view->textStyle().fontSize, 24.0);
}

void TerminalViewTest::controllerAndTerminalLifetimes() {
    TerminalController owned;
    std::shared_ptr<Terminal> first;
    {
        ViewFixture f(QSize(800, 400), &owned);
        first = f.term;
        f.write("keep this");
        f.render().selectWord(f.cellCenter(0, 0));
        // Another terminal takes the view's grid and its output repaints the view.
        auto second = std::make_shared<Terminal>(1000);
        f.view->setTerminal(second);
        QCOMPARE(second->width(), f.term->width());
        QCOMPARE(second->height(), f.term->height());
        second->writeUtf8("other");
        QCOMPARE(&f.view->terminal(), second.get());
        QVERIFY(!f.render().selectedText()); // the selection lies in the first terminal's buffer
        f.view->setTerminal(first);
        QCOMPARE(f.render().selectedText(), std::optional<QString>("keep"));
    }
    // The owner's controller outlives the view with its selection.
    QVERIFY(owned.selectionIn(first->buffer()));
    // A terminal that goes first leaves the controller's anchors detached, not dangling.
    first.reset();
    QVERIFY(!owned.selection());

    // A controller that goes first leaves the view without one: selecting and
    // painting afterwards touch nothing of it.
    auto early = std::make_unique<TerminalController>();
    ViewFixture f(QSize(800, 400), early.get());
    f.write("short lived");
    f.render().selectWord(f.cellCenter(0, 0));
    QCOMPARE(f.render().selectedText(), std::optional<QString>("short"));
    early.reset();
    QCOMPARE(f.view->controller(), nullptr);
    f.render().selectWord(f.cellCenter(6, 0));
    QVERIFY(!f.render().selectedText());
    f.view->repaint();
}

// ---- Painting ---------------------------------------------------------------

void TerminalViewTest::palette() {
    const TerminalTheme theme = testTheme();
    const Palette p = PaletteBuilder(theme).build();
    QCOMPARE(p[1], theme.red.rgba());
    QCOMPARE(p[15], theme.brightWhite.rgba());
    QCOMPARE(p[16], qRgb(0, 0, 0));
    QCOMPARE(p[21], qRgb(0, 0, 255));
    QCOMPARE(p[196], qRgb(255, 0, 0));
    QCOMPARE(p[231], qRgb(255, 255, 255));
    QCOMPARE(p[232], qRgb(8, 8, 8));
    QCOMPARE(p[255], qRgb(238, 238, 238));
}

void TerminalViewTest::paintsAttributes() {
    ViewFixture f;
    const TerminalTheme t = testTheme();
    const QRgb bg = t.background.rgb();
    // Row 0: backgrounds. Row 1: foregrounds drawn with a full block (U+2588).
    f.write("\x1b[41m \x1b[48;5;196m \x1b[48;2;10;200;30m \x1b[0m \x1b[7m \x1b[0m\r\n");
    f.write("\x1b[32m█\x1b[38;5;21m█\x1b[38;2;200;100;50m█\x1b[0m\x1b[7m█\x1b[0m\x1b[2;31m█\x1b[0m"
            "\x1b[1;32m█\x1b[0m\x1b[8m█\x1b[0m\x1b[4m \x1b[0m\x1b[9m \x1b[0mx");
    const QImage img = f.grabViewport();
    const QSizeF c = f.cell();
    auto at = [&](int col, int row, double fx = 0.5, double fy = 0.5) {
        return ViewFixture::pixelIn(img, c, col, row, fx, fy);
    };
    QCOMPARE(at(0, 0), t.red.rgb());
    QCOMPARE(at(1, 0), qRgb(255, 0, 0));
    QCOMPARE(at(2, 0), qRgb(10, 200, 30));
    QCOMPARE(at(3, 0), bg);                 // default background paints nothing of its own
    QCOMPARE(at(4, 0), t.foreground.rgb()); // inverse: the foreground behind
    QCOMPARE(at(0, 1), t.green.rgb());
    QCOMPARE(at(1, 1), qRgb(0, 0, 255));
    QCOMPARE(at(2, 1), qRgb(200, 100, 50));
    QCOMPARE(at(3, 1), bg); // inverse block: the background colour on a foreground rectangle
    QVERIFY(near(at(4, 1), blend(qRgba(qRed(t.red.rgb()), qGreen(t.red.rgb()), qBlue(t.red.rgb()), 0x80), bg)));
    QCOMPARE(at(5, 1), t.green.rgb()); // bold keeps its colour
    QCOMPARE(at(6, 1), bg);            // invisible
    // Underlined space: a line in the lower part of the cell; strikethrough: in the middle.
    auto columnHas = [&](int col, double fy0, double fy1, QRgb color) {
        for (int y = int((1 + fy0) * c.height()); y < int((1 + fy1) * c.height()); ++y)
            if (img.pixel(int((col + 0.5) * c.width()), y) == color)
                return true;
        return false;
    };
    QVERIFY(columnHas(7, 0.6, 1.0, t.foreground.rgb()));
    QVERIFY(!columnHas(7, 0.0, 0.6, t.foreground.rgb()));
    QVERIFY(columnHas(8, 0.3, 0.7, t.foreground.rgb()));
}

// A line of text in one colour is kept in fewer bytes once it scrolls off;
// scrolled back to, it looks as it did.
void TerminalViewTest::paintsAScrollBackLineAsItWasOnTheScreen() {
    ViewFixture f;
    f.write("\x1b[44;33mcoloured text on blue, the whole line of it\x1b[0m\r\nplain text below it\r\n");
    const QSizeF c = f.cell();
    const QRect rows(0, 0, int(50 * c.width()), int(2 * c.height()));
    const QImage before = f.grabViewport().copy(rows);
    for (int i = 0; i < 60; ++i)
        f.write("\r\n");
    const BufferLine &kept = f.term->buffer().lines()[0];
    QCOMPARE(kept.toUtf8(), std::string("coloured text on blue, the whole line of it"));
    QVERIFY(kept.capacity() * 16 <= 128); // a byte a cell
    f.view->verticalScrollBar()->setValue(0);
    f.settle();
    const QImage after = f.grabViewport().copy(rows);
    QCOMPARE(after, before);
}

void TerminalViewTest::paintsCursorAndSelection() {
    ViewFixture f;
    const TerminalTheme t = testTheme();
    f.write("ab");
    f.view->setFocus();
    f.settle();
    QImage img = f.grabViewport();
    const QSizeF c = f.cell();
    QCOMPARE(ViewFixture::pixelIn(img, c, 2, 0), t.cursor.rgb());
    // Without focus the block is an outline.
    f.view->clearFocus();
    f.settle();
    img = f.grabViewport();
    QCOMPARE(ViewFixture::pixelIn(img, c, 2, 0), t.background.rgb());
    QCOMPARE(img.pixel(int(2 * c.width() + 1), 0), t.cursor.rgb());
    // A hidden cursor is not drawn.
    f.write("\x1b[?25l");
    img = f.grabViewport();
    QCOMPARE(img.pixel(int(2 * c.width() + 1), 0), t.background.rgb());

    // The selection is painted over text and background.
    f.write("\r\n\x1b[44m    \x1b[0m");
    f.render().selectCharacters(CellOffset{1, 1}, CellOffset{2, 1});
    img = f.grabViewport();
    QCOMPARE(ViewFixture::pixelIn(img, c, 0, 1), t.blue.rgb());
    QVERIFY(near(ViewFixture::pixelIn(img, c, 1, 1), blend(t.selection.rgba(), t.blue.rgb()), 2));
    QVERIFY(near(ViewFixture::pixelIn(img, c, 2, 1), blend(t.selection.rgba(), t.blue.rgb()), 2));
    QCOMPARE(ViewFixture::pixelIn(img, c, 3, 1), t.blue.rgb());
}

void TerminalViewTest::paintsWideCharacterOverTwoCells() {
    ViewFixture f;
    const TerminalTheme t = testTheme();
    f.write("\x1b[44m中\x1b[0mx");
    QCOMPARE(f.term->buffer().cursorX(), 3);
    const QImage img = f.grabViewport();
    const QSizeF c = f.cell();
    // One background rectangle over both cells, not the third.
    QCOMPARE(ViewFixture::pixelIn(img, c, 0, 0, 0.1, 0.05), t.blue.rgb());
    QCOMPARE(ViewFixture::pixelIn(img, c, 1, 0, 0.9, 0.05), t.blue.rgb());
    QVERIFY(ViewFixture::pixelIn(img, c, 2, 0, 0.5, 0.05) != t.blue.rgb());
    // The glyph's ink reaches into both cells.
    auto inkIn = [&](int col) {
        int ink = 0;
        for (int x = int(col * c.width()); x < int((col + 1) * c.width()); ++x)
            for (int y = 0; y < int(c.height()); ++y)
                ink += near(img.pixel(x, y), t.foreground.rgb(), 60) ? 1 : 0;
        return ink;
    };
    QVERIFY(inkIn(0) > 5);
    QVERIFY(inkIn(1) > 5);
}

namespace {

// Ink of a block of cells over the theme background: the summed distance of
// its pixels from the background, and whether any pixel leaves the line
// between the background and the given colour (another colour drew there).
struct CellInk {
    long ink = 0;
    bool offColour = false;
};

CellInk inkOf(const QImage &img, QSizeF cell, int column, int cells, int row, QRgb color, QRgb background) {
    CellInk r;
    const int x0 = int(std::ceil(column * cell.width()));
    const int x1 = int((column + cells) * cell.width());
    const int y0 = int(std::ceil(row * cell.height()));
    const int y1 = int((row + 1) * cell.height());
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const QRgb p = img.pixel(x, y);
            const int d = std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                          std::abs(qBlue(p) - qBlue(background));
            r.ink += d;
            // The nearest blend of colour over background to this pixel.
            const int full = std::abs(qRed(color) - qRed(background)) + std::abs(qGreen(color) - qGreen(background)) +
                             std::abs(qBlue(color) - qBlue(background));
            const double a = full ? std::min(1.0, double(d) / full) : 0.0;
            const QRgb expect = blend(qRgba(qRed(color), qGreen(color), qBlue(color), int(a * 255 + 0.5)), background);
            if (!near(p, expect, 24))
                r.offColour = true;
        }
    }
    return r;
}

} // namespace

void TerminalViewTest::textGlyphsTakeColourAndWeight_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("emoji");

    // The default families, with the colour emoji font installed: it has
    // digits, "#" and "*" (for keycaps) and must not be the one drawing them.
    for (const char *t : {"0", "7", "#", "*", "a"})
        QTest::newRow(qPrintable(QStringLiteral("default fonts, %1").arg(QLatin1String(t))))
            << QString() << 16.0 << QString::fromLatin1(t) << false;
    QTest::newRow("a generic family name") << QStringLiteral("monospace") << 16.0 << QStringLiteral("5") << false;
    QTest::newRow("a face with a bold style")
        << QStringLiteral("DejaVu Sans Mono") << 16.0 << QStringLiteral("3") << false;
    // A face without a bold style: Qt emboldens it below 64 px only.
    QTest::newRow("a face without bold, digit")
        << QStringLiteral("WenQuanYi Micro Hei Mono") << 16.0 << QStringLiteral("8") << false;
    QTest::newRow("a face without bold, digit at 64 px")
        << QStringLiteral("WenQuanYi Micro Hei Mono") << 64.0 << QStringLiteral("8") << false;
    QTest::newRow("a face without bold, CJK at 64 px")
        << QStringLiteral("WenQuanYi Micro Hei Mono") << 64.0 << QStringLiteral("中") << false;
    QTest::newRow("emoji still from the emoji font") << QString() << 16.0 << QStringLiteral("😀") << true;
}

void TerminalViewTest::textGlyphsTakeColourAndWeight() {
    QFETCH(QString, family);
    QFETCH(double, size);
    QFETCH(QString, text);
    QFETCH(bool, emoji);
    QVERIFY2(QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji")),
             "fonts-noto-color-emoji is not installed (scripts/install-deps.sh --tests)");
    QVERIFY2(family.isEmpty() || family == QLatin1String("monospace") || QFontDatabase::hasFamily(family),
             qPrintable(family));

    ViewFixture f;
    TerminalStyle style = testStyle(size);
    style.fontFamily = family;
    f.view->setTextStyle(style);
    const std::string t = text.toStdString();
    // Regular at column 0, bold at column 4, both in SGR red.
    f.write("\x1b[31m" + t + "\x1b[0m\x1b[5G\x1b[1;31m" + t + "\x1b[0m\r\n");
    const int cells = f.term->buffer().lines().get(0)->getWidth(0) == 2 ? 2 : 1;
    const QImage img = f.grabViewport();
    const QRgb red = testTheme().red.rgb();
    const QRgb bg = testTheme().background.rgb();
    const CellInk regular = inkOf(img, f.cell(), 0, cells, 0, red, bg);
    const CellInk bold = inkOf(img, f.cell(), 4, cells, 0, red, bg);
    QVERIFY(regular.ink > 0);
    if (emoji) {
        // A colour glyph keeps its own colours.
        QVERIFY(regular.offColour);
        return;
    }
    QVERIFY2(!regular.offColour, "regular glyph not in the SGR colour");
    QVERIFY2(!bold.offColour, "bold glyph not in the SGR colour");
    QVERIFY2(bold.ink > regular.ink * 1.15,
             qPrintable(QStringLiteral("bold ink %1, regular ink %2").arg(bold.ink).arg(regular.ink)));
}

void TerminalViewTest::combiningMarksAreDrawn_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QString>("sgr");

    QTest::newRow("e acute") << QStringLiteral("e") << QStringLiteral("\u0301") << QString();
    QTest::newRow("n tilde, bold") << QStringLiteral("n") << QStringLiteral("\u0303") << QStringLiteral("1");
    QTest::newRow("x acute, no precomposed form") << QStringLiteral("x") << QStringLiteral("\u0301") << QString();
    QTest::newRow("e dot below and circumflex") << QStringLiteral("e") << QStringLiteral("\u0323\u0302") << QString();
    QTest::newRow("a diaeresis in colour") << QStringLiteral("a") << QStringLiteral("\u0308") << QStringLiteral("32");
}

void TerminalViewTest::combiningMarksAreDrawn() {
    QFETCH(QString, base);
    QFETCH(QString, marks);
    QFETCH(QString, sgr);
    ViewFixture f;
    const QSizeF c = f.cell();
    const std::string pen = "\x1b[" + sgr.toStdString() + "m";
    const std::string plain = base.toStdString();
    const std::string marked = (base + marks).toStdString();
    // The plain character on row 0 and the marked one below it, in the same
    // column so that both stand on the same pixel grid; the cursor rests on row 2.
    f.write(pen + "  " + plain + "\r\n  " + marked + "\x1b[0m\r\n");
    QCOMPARE(f.term->buffer().lines().get(1)->getText(), (QStringLiteral("  ") + base + marks).toStdU32String());
    auto cellRect = [&](int row) {
        return QRect(int(std::ceil(2 * c.width())), int(std::round(row * c.height())), int(c.width()), int(c.height()));
    };
    const QImage img = f.grabViewport();
    QVERIFY2(img.copy(cellRect(0)) != img.copy(cellRect(1)), "the mark was not drawn");
    const QRgb color = sgr == QLatin1String("32") ? testTheme().green.rgb() : testTheme().foreground.rgb();
    const CellInk a = inkOf(img, c, 2, 1, 0, color, testTheme().background.rgb());
    const CellInk b = inkOf(img, c, 2, 1, 1, color, testTheme().background.rgb());
    QVERIFY(b.ink > a.ink);
    QVERIFY2(!b.offColour, "the marked cell is not in its SGR colour");

    // Under a focused block cursor the whole cluster is drawn too.
    f.view->setFocus();
    f.write("\x1b[1;3H");
    const QImage underPlain = f.grabViewport().copy(cellRect(0));
    f.write("\x1b[2;3H");
    const QImage underMarked = f.grabViewport().copy(cellRect(1));
    QVERIFY2(underPlain != underMarked, "the mark under the cursor was not drawn");
}

void TerminalViewTest::rowsOfOneBackgroundHaveNoSeams_data() {
    QTest::addColumn<double>("fontSize");
    QTest::addColumn<double>("dpr");

    // Line heights 19.2, 20.4 and 15.6 px at 1.2 times the font size.
    QTest::newRow("19.2 px") << 16.0 << 1.0;
    QTest::newRow("20.4 px") << 17.0 << 1.0;
    QTest::newRow("19.2 px at 1.25") << 16.0 << 1.25;
    QTest::newRow("19.2 px at 1.5") << 16.0 << 1.5;
    QTest::newRow("15.6 px at 1.5") << 13.0 << 1.5;
    QTest::newRow("20.4 px at 1.25") << 17.0 << 1.25;
}

void TerminalViewTest::rowsOfOneBackgroundHaveNoSeams() {
    QFETCH(double, fontSize);
    QFETCH(double, dpr);
    ViewFixture f;
    f.view->setTextStyle(testStyle(fontSize));
    f.settle();
    const qreal ch = f.cell().height();
    QVERIFY(std::abs(ch - std::round(ch)) > 0.1);
    const int rows = f.term->height();
    const int columns = f.term->width();
    QVERIFY(rows >= 8);
    // Every row but the cursor's is blue spaces, then one blank row.
    f.write("\x1b[44m" + std::string(std::size_t(columns) * std::size_t(rows - 1), ' ') + "\x1b[0m");

    // The view as a screen of that pixel ratio would paint it.
    const QSize size = f.viewport()->size();
    QImage img(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))), QImage::Format_ARGB32);
    img.setDevicePixelRatio(dpr);
    const QRgb bg = testTheme().background.rgb();
    img.fill(bg);
    {
        QPainter p(&img);
        f.render().paint(p);
    }
    const QRgb blue = testTheme().blue.rgb();
    // Device pixel rows from the top to the start of the last blue row's last pixel.
    const int lastY = int(std::floor((rows - 1) * ch * dpr)) - 1;
    for (int column : {0, columns / 2, columns - 2}) {
        const int x = int((column + 0.5) * f.cell().width() * dpr);
        for (int y = 0; y < lastY; ++y) {
            if (img.pixel(x, y) != blue)
                QFAIL(qPrintable(QStringLiteral("device pixel row %1 at x %2 is %3, not the row colour")
                                     .arg(y)
                                     .arg(x)
                                     .arg(img.pixel(x, y), 8, 16)));
        }
    }
    // Below the blue rows the cursor's row keeps the default background.
    const int blankY = int(std::ceil((rows - 1) * ch * dpr)) + 1;
    QCOMPARE(img.pixel(int((columns / 2 + 0.5) * f.cell().width() * dpr), blankY), bg);
}

void TerminalViewTest::blinkingTextBlinks() {
    ViewFixture f;
    f.write("\x1b[5m█\x1b[0m");
    const QRgb fg = testTheme().foreground.rgb();
    const QRgb bg = testTheme().background.rgb();
    const int period = f.view->timings().blinkIntervalMs;
    auto shown = [&f] { return ViewFixture::pixelIn(f.grabViewport(), f.cell(), 0, 0); };
    // Blinking text starts shown and turns with every period of the view's clock.
    QCOMPARE(shown(), fg);
    f.advance(period - 1);
    QCOMPARE(shown(), fg);
    f.advance(1);
    QCOMPARE(shown(), bg);
    f.advance(period);
    QCOMPARE(shown(), fg);
    f.advance(3 * period);
    QCOMPARE(shown(), bg);
}

void TerminalViewTest::cacheKeysOnExactCellWords() {
    // Two cells whose 29-bit hashes are equal: a full block in RGB 0x0005ED
    // and an "A" in RGB 0x0025AD.
    const CellData block{CellColor::rgb(0x00, 0x05, 0xED), 0, 0, CellContent::make(U'█', 1)};
    const CellData letter{CellColor::rgb(0x00, 0x25, 0xAD), 0, 0, CellContent::make(U'A', 1)};
    QCOMPARE(block.getHash(), letter.getHash());

    ViewFixture f;
    TerminalTheme light = testTheme();
    light.background = QColor(0xFF, 0xFF, 0xFF);
    f.view->setTheme(light);
    f.write("\x1b[38;2;0;37;173mA\x1b[38;2;0;5;237m█\x1b[0m");
    const QImage img = f.grabViewport();
    QCOMPARE(ViewFixture::pixelIn(img, f.cell(), 1, 0), qRgb(0x00, 0x05, 0xED));
    TerminalPainter &p = f.render().painter();
    const CachedGlyph a = p.glyphFor(letter);
    const CachedGlyph b = p.glyphFor(block);
    QVERIFY(a.glyphIndex != b.glyphIndex);
    QCOMPARE(a.color, qRgb(0x00, 0x25, 0xAD));
    QCOMPARE(b.color, qRgb(0x00, 0x05, 0xED));

    // The cache keeps at most its capacity, dropping the least recently used.
    GlyphCache cache;
    for (int i = 0; i < GlyphCache::kCapacity + 5; ++i)
        cache.put(GlyphKey{std::uint32_t(i), 0, 0, 65}, CachedGlyph{});
    QCOMPARE(cache.length(), GlyphCache::kCapacity);
    QVERIFY(!cache.get(GlyphKey{0, 0, 0, 65}));
    QVERIFY(cache.get(GlyphKey{5, 0, 0, 65}));
}

// The application restyles itself after a theme change (a new palette and
// style sheet): the view's background stays the theme's, not the palette it
// had before.
void TerminalViewTest::aRestyledApplicationKeepsTheThemesBackground() {
    const QString sheet = qApp->styleSheet();
    const QPalette appPalette = QApplication::palette();
    qApp->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 6px; }"));
    {
        ViewFixture f;
        TerminalTheme light = testTheme();
        light.background = QColor(0xEC, 0xEF, 0xF4);
        f.view->setTheme(light);
        QPalette look = appPalette;
        look.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
        QApplication::setPalette(look);
        qApp->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 7px; }"));
        f.settle();
        const QImage shown = f.view->grab().toImage();
        QCOMPARE(QColor(shown.pixel(shown.width() - 3, shown.height() - 3)).rgb(), light.background.rgb());
    }
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(appPalette);
}

TOLVEX_QTEST_CLASS(TerminalViewTest)
#include "TerminalViewTest.moc"
