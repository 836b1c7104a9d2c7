// ZMODEM from a session's shell, with lrzsz on the loopback sshd.
#include "core/common/util/Task.h"
#include "emulator/core/Terminal.h"
#include "session/SessionStores.h"
#include "session/SshTestSupport.h"
#include "session/term/SessionPrompts.h"
#include "session/term/TermModel.h"
#include "emulator/core/zmodem/ZModemEngine.h"
#include "session/zmodem/ZModemMux.h"
#include "session/zmodem/ZModemTransfers.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

#include <signal.h>

using namespace tolvex;
using namespace tolvex::test;

namespace {

QByteArray zmodemRandomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator gen(seed);
    std::vector<quint32> words(static_cast<std::size_t>(size / 4 + 1));
    gen.fillRange(words.data(), static_cast<qsizetype>(words.size()));
    return QByteArray(reinterpret_cast<const char *>(words.data()), size);
}

QByteArray zmodemReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ZModemSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        openSessionStores();
        env.pauses = {0, 0, 0};
        env.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        env.prompts.verifyHostKey = acceptOnce();
        // The remote user works in a folder of its own that we can read.
        QFile::setPermissions(remote.path(), QFileDevice::Permissions(0x7777));
    }
    void TearDown() override {
        model.reset();
        closeSessionStores();
        home.reset();
    }
    bool connect(const SshdFixture &d) {
        auto h = std::make_shared<HostModel>();
        h->id = h->name = "z";
        h->ipAddress = "127.0.0.1";
        h->port = d.port();
        h->username = SshdFixture::user();
        h->password = SshdFixture::password();
        h->encoding = "utf-8";
        model = std::make_unique<TermModel>(std::make_shared<emu::Terminal>(1000), h, "key&&z_u", nullptr, env);
        startDetached(model->reConnect(&sink));
        return waitUntil([&] { return model->connectionState() == TermModel::Connected && model->zmodemTransfers(); },
                         90000);
    }
    QString screen() const { return QString::fromStdString(model->terminal->buffer().getTextUtf8()); }
    void type(const QString &command) { model->terminal->textInput((command + "\r").toStdU32String()); }
    bool runUntil(const QString &command, const QString &marker, int ms = 120000) {
        type(command + "; echo " + marker.left(4) + "''" + marker.mid(4));
        return waitUntil([&] { return screen().contains(marker); }, ms);
    }
    void writeRemote(const QString &name, const QByteArray &bytes) {
        QFile f(QDir(remote.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        f.setPermissions(QFileDevice::Permissions(0x6666));
    }

    std::unique_ptr<TempHome> home;
    TermEnvironment env;
    DataWrittenController sink;
    std::unique_ptr<TermModel> model;
    QTemporaryDir remote, local;
    QString written; // what the transfers wrote into the terminal
};

TEST_F(ZModemSessionTest, SzFromTheShellWritesEveryFileIntoItsPickedFolder) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    int asked = 0;
    // Given as the session's prompts, as the terminal page gives its dialogs.
    env.prompts.pickFolder = [&]() -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return local.path();
    };
    ASSERT_TRUE(connect(d));
    const struct {
        const char *args;
        std::vector<qsizetype> sizes;
    } cases[] = {
        {"", {1000, 0, 70000}}, // three files, one empty: three folder questions
        {"", {10 * 1024 * 1024}},
        {"-e", {100000}},
        {"-8", {300000}},
    };
    int run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        asked = 0;
        QStringList names;
        std::vector<QByteArray> contents;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            names << QStringLiteral("r%1-%2.bin").arg(run).arg(i);
            contents.push_back(zmodemRandomBytes(c.sizes[i], quint32(run * 10 + i)));
            writeRemote(names.back(), contents.back());
        }
        ++run;
        const QString marker = QStringLiteral("sz-done-%1").arg(run);
        ASSERT_TRUE(runUntil(QStringLiteral("cd %1 && sz %2 %3").arg(remote.path(), c.args, names.join(' ')), marker))
            << screen().toStdString();
        EXPECT_EQ(asked, int(c.sizes.size()));
        const QString text = screen();
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_TRUE(zmodemReadAll(QDir(local.path()).filePath(names[int(i)])) == contents[i])
                << names[int(i)].toStdString();
            EXPECT_TRUE(text.contains("\nReceived " + names[int(i)] + "\n")) << text.toStdString();
        }
        EXPECT_FALSE(model->zmodemMux()->isTransferring());
    }
    // The shell takes typed text again.
    EXPECT_TRUE(runUntil("true", "still-here"));
}

TEST_F(ZModemSessionTest, RzTakesOurFileWithProgressAndACancelledPickerEndsIt) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    const QByteArray content = zmodemRandomBytes(1000000, 3);
    const QString path = QDir(local.path()).filePath("up.bin");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    std::optional<QString> pick = path;
    env.prompts.pickFile = [&]() -> QCoro::Task<std::optional<QString>> { co_return pick; };
    ASSERT_TRUE(connect(d));
    ASSERT_TRUE(runUntil(QStringLiteral("cd %1 && rz").arg(remote.path()), "rz-done-1")) << screen().toStdString();
    EXPECT_TRUE(zmodemReadAll(QDir(remote.path()).filePath("up.bin")) == content);
    // Reads of 64 KiB: the first progress line says 6.6%, the last 100.0%.
    const QString text = screen();
    // The upload ends with its result on a line of its own, before the prompt.
    EXPECT_TRUE(text.contains("up.bin: 100.0%\nSent up.bin\n")) << text.toStdString();
    pick.reset();
    ASSERT_TRUE(runUntil("rz", "rz-done-2", 60000)) << screen().toStdString();
    EXPECT_FALSE(model->zmodemMux()->isTransferring());
}

TEST_F(ZModemSessionTest, ProgressCountsReadsOfTheUpload) {
    // 1,000,000 bytes read in 65,536-byte chunks: 6.6% after the first, 100.0% at the end.
    QStringList lines;
    qint64 count = 0;
    for (qint64 chunk : {65536LL, 1000000LL - 65536LL}) {
        count += chunk;
        lines << ZModemTransfers::progressLine("up.bin", count, 1000000);
    }
    EXPECT_EQ(lines.front(), "\r\x1b[Kup.bin: 6.6%");
    EXPECT_EQ(lines.back(), "\r\x1b[Kup.bin: 100.0%");
}

// sz dies in the middle of a file: nothing more comes, the transfer ends by
// itself, the partial file goes and the shell takes commands again.
TEST_F(ZModemSessionTest, SzKilledMidwayFailsTheFileAndFreesTheShell) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    ASSERT_TRUE(connect(d));
    qint64 clock = 0;
    model->zmodemMux()->now = [&] { return clock; };
    model->zmodemTransfers()->pickFolder = [&]() -> QCoro::Task<std::optional<QString>> { co_return local.path(); };
    writeRemote("big.bin", zmodemRandomBytes(64 * 1024 * 1024, 11));
    const QString pidFile = QDir(remote.path()).filePath("sz.pid");
    type(QStringLiteral("cd %1 && sh -c 'echo $$ > sz.pid; exec sz big.bin'").arg(remote.path()));
    const QString partial = QDir(local.path()).filePath("big.bin");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(partial).size() > 0; }, 120000)) << screen().toStdString();
    const pid_t pid = zmodemReadAll(pidFile).trimmed().toInt();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // The host stays silent: its clock runs on, a second per look, until the
    // idle limit passes.
    ASSERT_TRUE(waitUntil(
        [&] {
            clock += 1000;
            model->zmodemMux()->checkIdle();
            return !model->zmodemMux()->isTransferring();
        },
        120000));
    EXPECT_TRUE(screen().contains(QStringLiteral("Failed big.bin: nothing came from the remote side for %1 s")
                                      .arg(ZModemMux::kIdleTimeoutMs / 1000)))
        << screen().toStdString();
    EXPECT_FALSE(QFile::exists(partial));
    EXPECT_TRUE(runUntil("true", "alive-again")) << screen().toStdString();
    // None of our headers reached the shell as a command: its history holds none.
    ASSERT_TRUE(runUntil("history | grep -q '[*][*]0' && echo TYPED''-INTO-SHELL", "history-read"))
        << screen().toStdString();
    EXPECT_FALSE(screen().contains("TYPED-INTO-SHELL")) << screen().toStdString();
}

// rz dies in the middle of our upload and the shell takes its terminal back:
// what we had in flight is typed into the shell and run, so the sending stops
// as soon as the shell's answer shows, the transfer fails with that reason,
// and the lines that ran are what one window held at most.
TEST_F(ZModemSessionTest, RzKilledMidwayStopsTheUploadBeforeTheShellRunsMore) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    QTemporaryDir ran; // each line of the file run by the shell leaves a file here
    QFile::setPermissions(ran.path(), QFileDevice::Permissions(0x7777));
    const QString path = QDir(local.path()).filePath("lines.txt");
    qint64 shortest = 0;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray block;
        for (int n = 0; n < 2000000; ++n) {
            // A builtin, so a loaded machine runs what reached the shell in moments.
            block += ": > " + QFile::encodeName(ran.path()) + "/p" + QByteArray::number(n) + "\n";
            if (n == 0) {
                shortest = block.size();
            }
            if (block.size() > (1 << 20)) {
                f.write(std::exchange(block, {}));
            }
        }
        f.write(block);
    }
    env.prompts.pickFile = [&]() -> QCoro::Task<std::optional<QString>> { co_return QString(path); };
    ASSERT_TRUE(connect(d));
    const QString pidFile = QDir(remote.path()).filePath("rz.pid");
    const QString partial = QDir(remote.path()).filePath("lines.txt");
    const qint64 size = QFileInfo(path).size();
    const struct {
        const char *label;
        const char *command;
        qint64 killAt; // bytes on the remote side; 0: the command kills rz itself
    } cases[] = {
        {"at 0.4 s", "timeout --foreground -s KILL 0.4 rz", 0},
        {"at 50 %", "sh -c 'echo $$ > rz.pid; exec rz'", size / 2},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(partial);
        QFile::remove(pidFile);
        for (const QString &name : QDir(ran.path()).entryList(QDir::Files)) {
            QFile::remove(QDir(ran.path()).filePath(name));
        }
        const int failedBefore = int(screen().count("Failed lines.txt"));
        type(QStringLiteral("cd %1 && %2").arg(remote.path(), c.command));
        ASSERT_TRUE(waitUntil([&] { return model->zmodemMux()->isTransferring(); }, 60000)) << screen().toStdString();
        if (c.killAt > 0) {
            ASSERT_TRUE(waitUntil([&] { return QFileInfo(partial).size() >= c.killAt; }, 120000));
            const pid_t pid = zmodemReadAll(pidFile).trimmed().toInt();
            ASSERT_GT(pid, 0);
            ASSERT_EQ(::kill(pid, SIGKILL), 0);
        }
        ASSERT_TRUE(waitUntil([&] { return !model->zmodemMux()->isTransferring(); }, 120000)) << screen().toStdString();
        // Ended by the shell's answer, not by the silence after it.
        const QString text = screen();
        EXPECT_EQ(int(text.count("Failed lines.txt")), failedBefore + 1) << text.toStdString();
        EXPECT_TRUE(text.contains("Failed lines.txt: the remote program has gone: a shell answers in its place"))
            << text.toStdString();
        // A line the junk left open is dropped; then everything typed before has run.
        model->terminal->textInput(U"\x03");
        ASSERT_TRUE(runUntil("true", QStringLiteral("settled-%1").arg(++round))) << screen().toStdString();
        const qint64 lines = QDir(ran.path()).entryList(QDir::Files).size();
        std::printf("rz killed %s: %lld lines of the upload ran in the shell\n", c.label, (long long)lines);
        RecordProperty(std::string("lines_run_") + (c.killAt ? "half" : "0_4s"), std::to_string(lines));
        EXPECT_LE(lines, qint64(emu::ZModemEngine::kWindow) / shortest);
    }
}

// The user cancels the folder question for one file of three: sz skips it,
// says so, and sends the others.
TEST_F(ZModemSessionTest, ACancelledFolderPickerSkipsTheFileAndSzSaysSo) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    ASSERT_TRUE(connect(d));
    int asked = 0;
    model->zmodemTransfers()->pickFolder = [&]() -> QCoro::Task<std::optional<QString>> {
        if (++asked == 2) {
            co_return std::nullopt;
        }
        co_return local.path();
    };
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
        writeRemote(name, QByteArray(5000, name[0]));
    }
    ASSERT_TRUE(runUntil(QStringLiteral("cd %1 && sz a.txt b.txt c.txt").arg(remote.path()), "sz-done"))
        << screen().toStdString();
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(zmodemReadAll(QDir(local.path()).filePath("a.txt")) == QByteArray(5000, 'a'));
    EXPECT_FALSE(QFile::exists(QDir(local.path()).filePath("b.txt")));
    EXPECT_TRUE(zmodemReadAll(QDir(local.path()).filePath("c.txt")) == QByteArray(5000, 'c'));
    const QString text = screen();
    EXPECT_TRUE(text.contains("Skipped: b.txt", Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_FALSE(text.contains("Received b.txt")) << text.toStdString();
}

// rz -r holds the first part of the file: only the rest is sent, and the
// remote file is whole afterwards.
TEST_F(ZModemSessionTest, RzResumeSendsOnlyWhatTheRemoteFileLacks) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    ASSERT_TRUE(connect(d));
    const QByteArray content = zmodemRandomBytes(1000000, 7);
    const QString path = QDir(local.path()).filePath("part.bin");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    writeRemote("part.bin", content.left(300000));
    model->zmodemTransfers()->pickFile = [&]() -> QCoro::Task<std::optional<QString>> { co_return QString(path); };
    ASSERT_TRUE(runUntil(QStringLiteral("cd %1 && rz -r").arg(remote.path()), "rz-done")) << screen().toStdString();
    EXPECT_TRUE(zmodemReadAll(QDir(remote.path()).filePath("part.bin")) == content);
    // The progress counts what this transfer sent: the rest only, about 70%.
    const QString text = screen();
    const QRegularExpression progress(QStringLiteral("part\\.bin: ([0-9.]+)%"));
    double last = -1;
    for (auto it = progress.globalMatch(text); it.hasNext();) {
        last = it.next().captured(1).toDouble();
    }
    EXPECT_GE(last, 69.0) << text.toStdString();
    EXPECT_LT(last, 71.0) << text.toStdString();
}

} // namespace
