#include "support/EventLoopWait.h"
#include "support/RunTask.h"
#include "support/TempHome.h"
#include "support/Windows.h"

#include "core/logic/term/TermRecorder.h"
#include "emulator/Oracles.h"
#include "emulator/core/Terminal.h"
#include "emulator/ui/TerminalView.h"
#include "view/desktop/term/side/SideWindows.h"
#include "view/desktop/term/side/TermEditor.h"
#include "view/desktop/term/side/TermLog.h"
#include "view/desktop/term/side/TermLogManager.h"
#include "view/common/widget/BlurPanelDialog.h"
#include "view/common/widget/Snackbar.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tolvex;
using tolvex::test::waitUntil;

namespace {

// A recordings folder in a temporary directory and viewers shown over it.
class TermLogTest : public ::testing::Test {
protected:
    void TearDown() override {
        viewers.clear();
        test::deleteTopLevelWindows();
    }

    QString folder() const { return dir.filePath("TermLogs"); }
    void touch(const QString &name, const QByteArray &bytes = "x") {
        QDir().mkpath(folder());
        QFile f(QDir(folder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Records the chunks as a session's output would arrive, through the recorder.
    QString record(const QString &name, const std::vector<QString> &chunks) {
        TermRecorder recorder(name, folder());
        test::runTask(recorder.start());
        for (const QString &c : chunks) {
            recorder.write(c);
        }
        test::runTask(recorder.stop());
        return recorder.filePath();
    }
    TermLog *viewer() {
        viewers.push_back(std::make_unique<TermLog>(folder()));
        TermLog *v = viewers.back().get();
        v->resize(1000, 420);
        v->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
        return v;
    }
    // The entry's labels: "title|address".
    static QString entryText(TermLog *v, int row) {
        QWidget *w = v->list()->itemWidget(v->list()->item(row));
        return w->findChild<QLabel *>("recordingTitle")->text() + "|" +
               w->findChild<QLabel *>("recordingAddress")->text();
    }
    static void clickEntry(TermLog *v, int row) {
        const QRect r = v->list()->visualItemRect(v->list()->item(row));
        QTest::mouseClick(v->list()->viewport(), Qt::LeftButton, {}, r.center());
    }
    static emu::test::Screen screenOf(emu::Terminal &t) {
        emu::test::Screen s;
        for (int r = 0; r < t.height(); ++r) {
            std::string row = t.buffer().screenLine(r).toUtf8();
            while (!row.empty() && row.back() == ' ') {
                row.pop_back();
            }
            s.rows.push_back(row);
        }
        s.cursorX = t.buffer().cursorX();
        s.cursorY = t.buffer().cursorY();
        return s;
    }
    static QByteArray bytesOf(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<TermLog>> viewers;
};

TEST(TermLogManagerTest, TitleAndAddressComeFromTheName) {
    struct Case {
        const char *name, *title, *address;
    } cases[] = {
        {"20240102030405-10.0.0.5.log", "2024-01-02 03:04:05", "10.0.0.5"},
        {"notes.log", "notes.log", ""},
        {"20241231235959-db.example.com.log", "2024-12-31 23:59:59", "db.example.com"},
        {"20240102030405-fe80-1.log", "2024-01-02 03:04:05", "fe80"},
        {"2024010203040-host.log", "2024010203040-host.log", "host"},
        {"2024O102030405-host.log", "2024O102030405-host.log", "host"},
        {"20240102030405-.log", "2024-01-02 03:04:05", ""},
        {"20240102030405-log.log", "2024-01-02 03:04:05", "log"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TermLogManager::titleOf(c.name), QString::fromUtf8(c.title));
        EXPECT_EQ(TermLogManager::addressOf(c.name), QString::fromUtf8(c.address));
    }
}

TEST_F(TermLogTest, TheListShowsTheLogFilesNewestFirst) {
    for (const char *name : {"20240102030405-10.0.0.5.log", "notes.log", "20250101000000-b.log", "readme.txt",
                             "20231111111111-a.log", "old.LOG.bak"}) {
        touch(name);
    }
    QDir(folder()).mkpath("20991231235959-dir.log");
    QDir(folder()).mkpath("sub");
    touch("sub/20990101000000-nested.log");

    TermLog *v = viewer();
    QStringList names;
    for (const QString &f : v->files()) {
        names << QFileInfo(f).fileName();
    }
    ASSERT_EQ(names, QStringList(
                         {"notes.log", "20250101000000-b.log", "20240102030405-10.0.0.5.log", "20231111111111-a.log"}));
    ASSERT_EQ(v->list()->count(), names.size());
    const QStringList expected = {"notes.log|", "2025-01-01 00:00:00|b", "2024-01-02 03:04:05|10.0.0.5",
                                  "2023-11-11 11:11:11|a"};
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(entryText(v, i), expected[i]) << i;
        EXPECT_FALSE(v->list()->item(i)->isSelected());
    }
    EXPECT_TRUE(v->shownName().isEmpty());
}

TEST_F(TermLogTest, AMissingFolderIsCreatedAndOpensInTheFileManager) {
    TermLog *v = viewer();
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_EQ(v->list()->count(), 0);
    QStringList opened;
    v->openFolder = [&](const QString &f) { opened << f; };
    QDir(folder()).removeRecursively();
    v->folderButton()->click();
    EXPECT_EQ(opened, QStringList{folder()});
    EXPECT_TRUE(QFileInfo(folder()).isDir());
}

TEST_F(TermLogTest, ARecordingReplaysToTheScreenTmuxShows) {
    ASSERT_TRUE(emu::test::tmuxAvailable()) << "tmux is the reference screen";
    const QString path = record(TermRecorder::recordingName(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), "10.0.0.5"),
                                {
                                    QStringLiteral("$ ls\r\n"),
                                    QStringLiteral("\x1b[1;34mbin\x1b[0m  \x1b[32metc\x1b[0m  notes.txt\r\n$ "),
                                    QStringLiteral("clear\r\n"),
                                    // Cleared and homed: a marker line in the file instead.
                                    QStringLiteral("\x1b[H\x1b[2J$ "),
                                    QStringLiteral("printf 'a\\tb\\n'\r\na\tb\r\n"),
                                    QString::fromUtf8("中文 输出 and a line long enough to wrap past the right "
                                                      "edge of the viewer at this width, it goes on and on\r\n"),
                                    QStringLiteral("$ echo back\x08\x08\x08\x08\x1b[Kfront\r\nfront\r\n$ "),
                                });
    TermLog *v = viewer();
    ASSERT_EQ(v->list()->count(), 1);
    EXPECT_EQ(entryText(v, 0), "2024-01-02 03:04:05|10.0.0.5");
    clickEntry(v, 0);
    ASSERT_EQ(v->shownName(), "20240102030405-10.0.0.5.log");
    EXPECT_TRUE(v->list()->item(0)->isSelected());

    emu::Terminal &t = v->terminal();
    ASSERT_GT(t.width(), 20);
    ASSERT_GT(t.height(), 5);
    const QByteArray bytes = bytesOf(path);
    ASSERT_TRUE(bytes.contains("清屏/重置命令触发")) << bytes.toStdString();
    const std::vector<emu::test::Screen> tmux =
        emu::test::runTmux({{"recording", bytes.toStdString(), t.width(), t.height()}});
    ASSERT_TRUE(tmux[0].ok);
    const emu::test::Screen ours = screenOf(t);
    EXPECT_EQ(ours, tmux[0]) << "ours:\n" << ours.text() << "\ntmux:\n" << tmux[0].text();
    EXPECT_NE(ours.text().find("front"), std::string::npos);
}

TEST_F(TermLogTest, EachReplayStartsCleanAndNothingReachesAHost) {
    // Queries a terminal answers, and modes that would outlive the recording.
    record("20240101000000-a", {QStringLiteral("first\r\n\x1b[6n\x1b[c\x1b[?1049h\x1b[?2004halt screen\x1b[31m\x1b[")});
    record("20240101000001-b", {QStringLiteral("second\r\n")});
    TermLog *v = viewer();
    ASSERT_EQ(v->list()->count(), 2);

    clickEntry(v, 1);
    EXPECT_EQ(v->shownName(), "20240101000000-a.log");
    EXPECT_TRUE(v->terminal().isUsingAltBuffer());
    EXPECT_FALSE(v->terminal().onOutput);
    EXPECT_TRUE(v->view()->isReadOnly());
    const std::string before = screenOf(v->terminal()).text();
    v->view()->setFocus();
    QTest::keyClicks(v->view(), "ls\r");
    QTest::keyClick(v->view(), Qt::Key_Up);
    EXPECT_EQ(screenOf(v->terminal()).text(), before);

    clickEntry(v, 0);
    EXPECT_EQ(v->shownName(), "20240101000001-b.log");
    EXPECT_TRUE(v->list()->item(0)->isSelected());
    EXPECT_FALSE(v->list()->item(1)->isSelected());
    emu::Terminal &t = v->terminal();
    EXPECT_FALSE(t.isUsingAltBuffer());
    EXPECT_FALSE(t.bracketedPasteMode());
    EXPECT_FALSE(t.onOutput);
    const emu::test::Screen s = screenOf(t);
    // The escape sequence the first recording left open did not take this one's first letter.
    EXPECT_EQ(s.rows[0], "second");
    EXPECT_EQ(s.rows[1], "");
    EXPECT_EQ(s.cursorY, 1);
    EXPECT_EQ(s.cursorX, 0);
}

TEST_F(TermLogTest, SideWindowsOpenOverTheAnchorsWindowAtTheirSizes) {
    test::TempHome home;
    auto *window = new QWidget;
    window->resize(1200, 900);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto *anchor = new QWidget(window);
    const QString file = QDir(home.path()).filePath("remote.py");
    QFile(file).open(QIODevice::WriteOnly);

    openTermEditor(file, anchor);
    auto *editorPanel = window->findChild<BlurPanelDialog *>();
    ASSERT_TRUE(editorPanel);
    EXPECT_EQ(editorPanel->panelRect().size(), QSize(960, 700));
    auto *editor = editorPanel->findChild<TermEditor *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->filePath, file);
    editorPanel->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A load failure shows over the panel, not under it.
    openTermEditor(QDir(home.path()).filePath("gone.txt"), anchor);
    auto *failedPanel = window->findChild<BlurPanelDialog *>();
    ASSERT_TRUE(failedPanel);
    ASSERT_TRUE(waitUntil([&] { return window->findChild<Snackbar *>() != nullptr; }, 30000));
    const QObjectList stack = window->children();
    EXPECT_GT(stack.indexOf(window->findChild<Snackbar *>()), stack.indexOf(failedPanel));
    failedPanel->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    openTermLog(anchor);
    auto *logPanel = window->findChild<BlurPanelDialog *>();
    ASSERT_TRUE(logPanel);
    EXPECT_EQ(logPanel->panelRect().size(), QSize(1200, 810));
    auto *log = logPanel->findChild<TermLog *>();
    ASSERT_TRUE(log);
    // The recorder's folder under the documents folder.
    EXPECT_EQ(log->folder(), TermRecorder::defaultFolder());
    EXPECT_TRUE(log->folder().startsWith(home.documents()));
    EXPECT_TRUE(QFileInfo(log->folder()).isDir());
    delete window;
}

} // namespace
