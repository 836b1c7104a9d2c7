// The status bar and the batch-send window on live sessions against a
// loopback OpenSSH server; what the shells receive is read on the server side.
#include "TermFixture.h"

#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "emulator/core/Terminal.h"
#include "emulator/ui/TerminalView.h"
#include "session/SshTestSupport.h"
#include "session/term/TermModel.h"
#include "view/desktop/term/TermPage.h"
#include "view/desktop/term/TermPane.h"
#include "view/desktop/term/TermWidget.h"
#include "view/common/widget/ShellCodeEditor.h"
#include "view/desktop/term/side/AllCodeSend.h"
#include "view/desktop/term/status/StatusBarItem.h"
#include "view/desktop/term/status/SupervisoryControl.h"

#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace tolvex::test {
namespace {

// Generous: a loaded 2-core machine under ASan takes seconds per login.
constexpr int kLiveWaitMs = 90000;

// Fixture for tests that log in for real. SetUp makes the logic accept the server's host key
// unasked, addLive registers a host pointing at sshd, and live waits for a shell prompt. From then
// on a test drives the shell with type and reads the result from the screen, from /proc or from
// files the shell wrote. The waits run through eventually, which keeps the event loop turning.
class StatusBarLiveTest : public TermFixture {
protected:
    void SetUp() override {
        // The base set-up comes first because the lines below use logic() and home. The
        // environment must be in place before a test creates its first session.
        TermFixture::SetUp();
        logic()->sessionEnvironment.pauses = {0, 0, 0};
        logic()->sessionEnvironment.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        // Answers the host key question at once, so no login stops to wait for a user. AcceptOnce
        // is returned for whatever key is asked about.
        logic()->sessionEnvironment.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
            co_return HostKeyDecision::AcceptOnce;
        };
    }
    void TearDown() override {
        // The keys are copied first, so the loop does not depend on terms staying unchanged while
        // closeTerm runs. Sessions close before the base fixture is torn down, and sshd, being a
        // member, outlives both steps.
        for (const auto &key : std::vector<QString>(st().terms.keys())) {
            logic()->closeTerm(key);
        }
        TermFixture::TearDown();
    }
    // Returns the host as the service hands it back by id, not the object built here. The id
    // doubles as the second makeHost argument, so each host in a test needs its own.
    std::shared_ptr<HostModel> addLive(const QString &id) {
        auto h = makeHost(id, id, QStringLiteral("127.0.0.1"));
        h->port = sshd.port();
        h->username = SshdFixture::user();
        h->password = SshdFixture::password();
        runTask(find<HostServiceLogic>()->addHost(h));
        return find<HostServiceLogic>()->getHostById(id);
    }
    TermPage *showPage() {
        auto *page = new TermPage;
        page->resize(1600, 900);
        page->show();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method has to
        // return the page.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page));
        return page;
    }
    // Returns as soon as the condition holds, or false after kLiveWaitMs. The condition is run
    // many times, so it must be repeatable.
    static bool eventually(const std::function<bool()> &done) { return QTest::qWaitFor(done, kLiveWaitMs); }
    static QString screen(const TermModel &m) { return QString::fromStdString(m.terminal->buffer().getTextUtf8()); }
    // Being connected is not enough: the last non-blank line must also end in '$', the prompt, or
    // typed text could arrive before the shell reads it. With a single line lastIndexOf gives -1,
    // and mid(0) takes the whole text.
    static bool live(const TermModel &m) {
        return eventually([&] {
            const QString all = screen(m).trimmed();
            return m.connectionState() == TermModel::Connected && m.session &&
                   all.mid(all.lastIndexOf('\n') + 1).endsWith('$');
        });
    }
    // Sends the text as keyboard input. The caller adds "\r" for Enter; without it the shell only
    // holds the line.
    static void type(TermModel &m, const QString &line) { m.terminal->textInput(line.toStdU32String()); }
    // The number the shell printed after the marker, once it shows.
    static std::optional<int> printed(const TermModel &m, const QString &marker) {
        // The echoed command "echo FIRSTSHELL=$$" cannot match, since "$$" is not digits. The
        // newline after the digits keeps a number that is still arriving from being read short.
        const QRegularExpression re(marker + QStringLiteral("=(\\d+)\\n"));
        std::optional<int> found;
        eventually([&] {
            const auto match = re.match(screen(m));
            if (match.hasMatch()) {
                found = match.captured(1).toInt();
            }
            return found.has_value();
        });
        return found;
    }
    static QByteArray fileBytes(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static std::optional<int> parentPid(int pid) {
        // /proc/<pid>/stat: "pid (comm) state ppid ..."
        const QByteArray stat = fileBytes(QStringLiteral("/proc/%1/stat").arg(pid));
        // The name in parentheses may itself contain spaces or ')', so the search runs from the
        // end. For "812 (a) b) S 640 ..." the text after the last ") " splits into "S", "640", and
        // fields[1] is the parent.
        const int close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        // A process that has already ended gives an empty read, so close is -1 and there is no
        // parent to report.
        if (close < 0 || fields.size() < 2) {
            return std::nullopt;
        }
        return fields[1].toInt();
    }
    // A process that has exited but is not yet reaped keeps its /proc entry, so this turns true
    // only after reaping.
    static bool processGone(int pid) { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }

    SshdFixture sshd;
};

TEST_F(StatusBarLiveTest, ReadoutsMatchTheSessionsMonitorFields) {
    REQUIRE_SSHD(sshd);
    auto *page = showPage();
    auto session = logic()->createTerm(addLive("a"), PaneIndex::Main);
    ASSERT_TRUE(live(*session)) << screen(*session).toStdString();
    auto *bar = qobject_cast<SupervisoryControl *>(page->statusBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->termModel, session);
    // Every probe has answered, and the rates have a history.
    ASSERT_TRUE(eventually([&] {
        // The emptiness check stands before front(), and a non-empty history is what makes back()
        // valid further down.
        const auto &net = session->networkStat().networkStat;
        return session->cpuGroup().has_value() && session->memory().total.has_value() &&
               session->fileSystemData().getRoot().has_value() && !net.empty() && !net.front().history.empty();
    }));
    // Read at one moment: the probes keep refreshing the fields.
    const CpuGroup cpu = *session->cpuGroup();
    // The shortest form drops a zero fraction, so 12.0 prints as "12" and gets ".0" added, while
    // 7.5 stays "7.5".
    QString cpuNumber = QString::number(cpu.avg.usage, 'g', QLocale::FloatingPointShortest);
    if (!cpuNumber.contains('.')) {
        cpuNumber += ".0";
    }
    EXPECT_EQ(bar->readout(SupervisoryControl::Cpu)->text(), "CPU: " + cpuNumber + "%");
    const MemoryModel mem = session->memory();
    // Guards the dereferences and the division below against missing values and a zero total.
    ASSERT_TRUE(mem.used && mem.total && *mem.total > 0);
    EXPECT_EQ(bar->readout(SupervisoryControl::Memory)->text(),
              QStringLiteral("内存: %1% ").arg(*mem.used * 100 / *mem.total));
    EXPECT_EQ(bar->readout(SupervisoryControl::RootFs)->text(),
              "文件管理: " + session->fileSystemData().getRoot()->percent);
    EXPECT_TRUE(session->fileSystemData().getRoot()->percent.endsWith('%'));
    const RateEntry latest = session->networkStat().networkStat.front().history.back();
    EXPECT_EQ(bar->readout(SupervisoryControl::Upload)->text(),
              SizeFormatter::formatSize(static_cast<qint64>(latest.txRate)) + "/s");
    EXPECT_EQ(bar->readout(SupervisoryControl::Download)->text(),
              SizeFormatter::formatSize(static_cast<qint64>(latest.rxRate)) + "/s");
}

TEST_F(StatusBarLiveTest, ReconnectEndsTheEarlierShellAndConnectionAndEnterStillReconnects) {
    REQUIRE_SSHD(sshd);
    auto *page = showPage();
    auto session = logic()->createTerm(addLive("a"), PaneIndex::Main);
    ASSERT_TRUE(live(*session)) << screen(*session).toStdString();
    type(*session, "echo FIRSTSHELL=$$\r");
    const auto firstShell = printed(*session, "FIRSTSHELL");
    ASSERT_TRUE(firstShell);
    const auto firstConnection = parentPid(*firstShell); // the server's process of that connection
    // An orphaned process is usually handed to pid 1, which would never go away, so such a parent
    // could not stand for the connection.
    ASSERT_TRUE(firstConnection && *firstConnection > 1);

    auto *bar = qobject_cast<SupervisoryControl *>(page->statusBar());
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar->button(SupervisoryControl::Reconnect), Qt::LeftButton);
    // Waiting for both processes to vanish comes before live(), which could otherwise be satisfied
    // by the old session's prompt still on screen.
    ASSERT_TRUE(eventually([&] { return processGone(*firstShell) && processGone(*firstConnection); }))
        << "the earlier shell or connection still runs";
    ASSERT_TRUE(live(*session)) << screen(*session).toStdString();
    type(*session, "echo SECONDSHELL=$$\r");
    const auto secondShell = printed(*session, "SECONDSHELL");
    ASSERT_TRUE(secondShell);
    EXPECT_NE(*secondShell, *firstShell);

    // The shell ends; Enter on the view opens the session again.
    type(*session, "exit\r");
    // Enter must come after the disconnect is seen; earlier it would be plain input to a session
    // still open.
    ASSERT_TRUE(eventually([&] { return session->connectionState() == TermModel::Disconnected; }));
    auto *view = qobject_cast<TermWidget *>(page->mainPane()->sessionView());
    ASSERT_NE(view, nullptr);
    QTest::keyClick(view->terminalView(), Qt::Key_Return);
    ASSERT_TRUE(live(*session)) << screen(*session).toStdString();
    type(*session, "echo THIRDSHELL=$$\r");
    const auto thirdShell = printed(*session, "THIRDSHELL");
    ASSERT_TRUE(thirdShell);
    EXPECT_NE(*thirdShell, *secondShell);
}

TEST_F(StatusBarLiveTest, BatchSendReachesTwoShellsEachInItsPasteMode) {
    REQUIRE_SSHD(sshd);
    showPage();
    auto plain = logic()->createTerm(addLive("a"), PaneIndex::Main);
    auto bracketed = logic()->createTerm(addLive("b"), PaneIndex::Main);
    for (const auto &s : {plain, bracketed}) {
        ASSERT_TRUE(live(*s)) << screen(*s).toStdString();
        // bash 5 asks for bracketed paste at its prompt.
        ASSERT_TRUE(eventually([&] { return s->terminal->bracketedPasteMode(); }));
    }
    QTemporaryDir dir(QDir::tempPath() + "/tolvex-batch-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir gives access to its owner only. The shells create their files here under the
    // login account, so others are let in as well.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    const QString plainFile = dir.filePath("plain");
    const QString bracketedFile = dir.filePath("bracketed");
    // Raw, without echo: every byte that arrives lands in the file as it came.
    // bash leaves bracketed paste before it runs a command; the second shell
    // asks for it again, as a program reading pasted text would.
    type(*plain, "stty raw -echo; cat > " + plainFile + "\r");
    type(*bracketed, "stty raw -echo; printf '\\033[?2004h'; cat > " + bracketedFile + "\r");
    // The redirection creates each file only after stty has run, so an existing file means raw
    // mode is on. The paste modes are checked on the terminal side, because the output that
    // switches them has to arrive there first.
    ASSERT_TRUE(eventually([&] {
        return QFileInfo::exists(plainFile) && QFileInfo::exists(bracketedFile) &&
               !plain->terminal->bracketedPasteMode() && bracketed->terminal->bracketedPasteMode();
    }));

    AllCodeSend window;
    window.codeField()->setText("ls");
    QTest::mouseClick(window.sendButton(), Qt::LeftButton);
    // The text carries an end-of-paste sequence in its middle and a CRLF, to show what each shell
    // receives of them.
    window.codeField()->setText(QString::fromUtf8("echo a\x1b[201~rm x\r\nid"));
    QTest::mouseClick(window.sendButton(), Qt::LeftButton);

    // Without paste mode the escape sequence passes unchanged, CRLF arrives as "\n", and each send
    // ends in one "\r".
    const QByteArray plainExpected("ls\recho a\x1b[201~rm x\nid\r");
    // Here each send is wrapped in its own start and end marks, with "\r" after the end mark. The
    // inner sequence has lost its escape byte and arrives as plain "[201~", so the paste does not
    // end early and "rm x" stays inside it.
    const QByteArray bracketedExpected("\x1b[200~ls\x1b[201~\r\x1b[200~echo a[201~rm x\nid\x1b[201~\r");
    // The whole file is compared, so a stray or repeated byte fails too. Polling allows for bytes
    // that arrive in pieces.
    EXPECT_TRUE(eventually([&] { return fileBytes(plainFile) == plainExpected; }))
        << fileBytes(plainFile).toHex(' ').toStdString();
    EXPECT_TRUE(eventually([&] { return fileBytes(bracketedFile) == bracketedExpected; }))
        << fileBytes(bracketedFile).toHex(' ').toStdString();
}

} // namespace
} // namespace tolvex::test
