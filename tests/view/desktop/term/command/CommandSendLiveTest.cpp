// The send dialog on two live sessions against a loopback OpenSSH server, one
// with bracketed paste asked for; the bytes each shell reads are captured on
// the server side.
#include "view/desktop/term/TermFixture.h"

#include "core/logic/pages/command/CommandParams.h"
#include "emulator/core/Terminal.h"
#include "session/SshTestSupport.h"
#include "session/term/TermModel.h"
#include "view/desktop/term/command/UseCommand.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace tolvex::test {
namespace {

// Generous: a loaded 2-core machine under ASan takes seconds per login.
constexpr int kSnippetLiveWaitMs = 90000;

class CommandSendLiveTest : public TermFixture {
protected:
    void SetUp() override {
        TermFixture::SetUp();
        logic()->sessionEnvironment.pauses = {0, 0, 0};
        logic()->sessionEnvironment.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        logic()->sessionEnvironment.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
            co_return HostKeyDecision::AcceptOnce;
        };
    }
    void TearDown() override {
        for (const auto &key : std::vector<QString>(st().terms.keys())) {
            logic()->closeTerm(key);
        }
        TermFixture::TearDown();
    }
    std::shared_ptr<HostModel> addLive(const QString &id) {
        auto h = makeHost(id, id, QStringLiteral("127.0.0.1"));
        h->port = sshd.port();
        h->username = SshdFixture::user();
        h->password = SshdFixture::password();
        runTask(find<HostServiceLogic>()->addHost(h));
        return find<HostServiceLogic>()->getHostById(id);
    }
    static bool eventually(const std::function<bool()> &done) { return QTest::qWaitFor(done, kSnippetLiveWaitMs); }
    static QString screen(const TermModel &m) { return QString::fromStdString(m.terminal->buffer().getTextUtf8()); }
    static bool live(const TermModel &m) {
        return eventually([&] {
            const QString all = screen(m).trimmed();
            return m.connectionState() == TermModel::Connected && m.session &&
                   all.mid(all.lastIndexOf('\n') + 1).endsWith('$');
        });
    }
    static void type(TermModel &m, const QString &line) { m.terminal->textInput(line.toStdU32String()); }
    static QByteArray fileBytes(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Fills the dialog's fields and presses one of its buttons.
    static void send(const std::shared_ptr<CommandModel> &command, const QStringList &values, bool all) {
        QDialog *d = UseCommand::open(command);
        auto *use = d->findChild<UseCommand *>();
        for (int i = 0; i < values.size(); ++i) {
            use->paramFields().at(i)->setText(values[i]);
        }
        QTest::mouseClick(all ? use->sendAllButton() : use->sendCurrentButton(), Qt::LeftButton);
    }

    SshdFixture sshd;
};

TEST_F(CommandSendLiveTest, ATwoParameterSnippetReachesEachShellInItsPasteMode) {
    REQUIRE_SSHD(sshd);
    auto *window = new QWidget;
    window->resize(1300, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto plain = logic()->createTerm(addLive("a"), PaneIndex::Main);
    auto bracketed = logic()->createTerm(addLive("b"), PaneIndex::Main);
    for (const auto &s : {plain, bracketed}) {
        ASSERT_TRUE(live(*s)) << screen(*s).toStdString();
        ASSERT_TRUE(eventually([&] { return s->terminal->bracketedPasteMode(); }));
    }
    QTemporaryDir dir(QDir::tempPath() + "/tolvex-snippet-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    const QString plainFile = dir.filePath("plain");
    const QString bracketedFile = dir.filePath("bracketed");
    // Raw, without echo: every byte that arrives lands in the file as it came.
    // bash leaves bracketed paste before it runs a command; the second shell
    // asks for it again, as a program reading pasted text would.
    type(*plain, "stty raw -echo; cat > " + plainFile + "\r");
    type(*bracketed, "stty raw -echo; printf '\\033[?2004h'; cat > " + bracketedFile + "\r");
    ASSERT_TRUE(eventually([&] {
        return QFileInfo::exists(plainFile) && QFileInfo::exists(bracketedFile) &&
               !plain->terminal->bracketedPasteMode() && bracketed->terminal->bracketedPasteMode();
    }));

    auto command = makeCommand("c", "0");
    command->code = QString::fromUtf8("grep -n {[$模式]} {[$文件]}\r\necho 完成");
    command->codeParams = extractSpecialParams(command->code);
    // The second value stands for third-party text that tries to end the paste.
    send(command, {"'a b'", QString::fromUtf8("/etc/passwd\x1b[201~rm x")}, true);
    // Only the current session gets the second one.
    st().currentKey = plain->termKey;
    send(command, {"x", "y"}, false);

    const QByteArray plainExpected("grep -n 'a b' /etc/passwd\x1b[201~rm x\necho \xe5\xae\x8c\xe6\x88\x90\r"
                                   "grep -n x y\necho \xe5\xae\x8c\xe6\x88\x90\r");
    const QByteArray bracketedExpected("\x1b[200~grep -n 'a b' /etc/passwd[201~rm x\necho \xe5\xae\x8c\xe6\x88\x90"
                                       "\x1b[201~\r");
    EXPECT_TRUE(eventually([&] { return fileBytes(plainFile) == plainExpected; }))
        << fileBytes(plainFile).toHex(' ').toStdString();
    EXPECT_TRUE(eventually([&] { return fileBytes(bracketedFile) == bracketedExpected; }))
        << fileBytes(bracketedFile).toHex(' ').toStdString();
    delete window;
}

} // namespace
} // namespace tolvex::test
