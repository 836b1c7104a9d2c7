#include "core/common/registry/Registry.h"
#include "core/common/util/ErrorLog.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "emulator/core/Terminal.h"
#include "session/SessionStores.h"
#include "session/SshTestSupport.h"
#include "session/sftp/FileManager.h"
#include "session/sftp/SftpTransfers.h"
#include "session/sftp/TransferRun.h"
#include "session/ssh/ChannelBudget.h"
#include "session/term/TermModel.h"
#include "support/TempHome.h"
#include "support/ToastRecorder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvex;
using namespace tolvex::test;

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr int kLong = 120000; // ms; ASan on a loaded machine

QByteArray randomBytes(qint64 n, quint32 seed) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(seed);
    g.fillRange(reinterpret_cast<quint32 *>(b.data()), static_cast<qsizetype>(n / 4));
    return b;
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray sha(const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); }

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A session against the loopback sshd with its SFTP client, a remote folder
// the test user writes into (the server is this machine, so the test reads it
// directly), a local folder and the toasts shown.
class SftpTransfersTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        openSessionStores();
        env.pauses = {0, 0, 0};
        env.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        env.prompts.verifyHostKey = acceptOnce();
        ::chmod(QFile::encodeName(remote.path()).constData(), 0777);
        ToastRecorder::install([this](const ToastMessage &t) { toasts.push_back(t.title + "|" + t.text); });
    }

    void TearDown() override {
        transferQueue().clear();
        models.clear();
        Registry::remove<ToastPresenter>();
        closeSessionStores();
        home.reset();
    }

    TermModel *session() { return session(sshd); }
    TermModel *session(SshdFixture &server) {
        QString why;
        if (!SshdFixture::userReady(&why)) {
            return nullptr;
        }
        if (!server.start(&why)) {
            ADD_FAILURE() << why.toStdString();
            return nullptr;
        }
        auto h = std::make_shared<HostModel>();
        h->id = "sftp";
        h->name = "sftp";
        h->ipAddress = "127.0.0.1";
        h->port = server.port();
        h->username = SshdFixture::user();
        h->password = SshdFixture::password();
        h->encoding = "utf-8";
        models.push_back(std::make_unique<TermModel>(std::make_shared<emu::Terminal>(1000), h, "key&&sftp_u", nullptr, env));
        TermModel &m = *models.back();
        startDetached(m.reConnect(&sink));
        waitUntil([&] { return m.connectionState() == TermModel::Disconnected || (m.session && m.sftp); }, kLong);
        if (!m.sftp) {
            ADD_FAILURE() << "no SFTP session";
            return nullptr;
        }
        return &m;
    }

    QString remoteFile(const QString &name) const { return QDir(remote.path()).filePath(name); }
    QByteArray remoteDir() const { return QFile::encodeName(remote.path()); }
    QString local(const QString &name, const QByteArray &bytes) {
        const QString p = QDir(localDir.path()).filePath(name);
        EXPECT_TRUE(writeFile(p, bytes));
        return p;
    }
    static bool settled(const std::shared_ptr<FileManager> &t) { return !t->running(); }
    static bool waitSettled(const std::shared_ptr<FileManager> &t) {
        return waitUntil([&] { return settled(t); }, kLong);
    }
    // Steps of a known size and no time limit, so pauses land on known offsets.
    // The step size of the transfers queued from here on.
    void fixedSteps(qint64 bytes) { steps = {bytes, std::chrono::hours(1)}; }
    SliceBudget steps;

    std::unique_ptr<TempHome> home;
    SshdFixture sshd;
    QTemporaryDir remote;
    QTemporaryDir localDir;
    QTemporaryDir downloads;
    TermEnvironment env;
    DataWrittenController sink;
    std::vector<std::unique_ptr<TermModel>> models;
    std::vector<QString> toasts;
};

#define NEED_SESSION(m) NEED_SESSION_ON(m, sshd)
#define NEED_SESSION_ON(m, server)                                                                                     \
    TermModel *m = session(server);                                                                                    \
    if (!m) {                                                                                                          \
        if (!HasFailure()) {                                                                                           \
            GTEST_SKIP() << "SSH tests need the test user";                                                            \
        }                                                                                                              \
        return;                                                                                                        \
    }

TEST_F(SftpTransfersTest, UploadsReplaceWhatIsThereAndLeaveNoTmp) {
    NEED_SESSION(m);
    struct Case {
        const char *name;
        qint64 size;
        const char *existing; // null: no final file
    };
    const Case cases[] = {
        {"fresh.bin", 3 * MiB + 17, nullptr},
        {"over-full.bin", 2 * MiB, "old contents that must go"},
        {"over-empty.bin", 1 * MiB, ""},
        {"empty.bin", 0, "not empty before"},
    };
    quint32 seed = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = randomBytes(c.size, seed++);
        if (c.existing) {
            ASSERT_TRUE(writeFile(remoteFile(c.name), c.existing));
        }
        toasts.clear();
        auto t = queueUpload(*m, local(c.name, bytes), remoteDir(), steps);
        ASSERT_TRUE(t);
        ASSERT_TRUE(waitSettled(t));
        EXPECT_EQ(t->status(), FileManager::Done) << t->error().toStdString();
        EXPECT_EQ(sha(readAll(remoteFile(c.name))), sha(bytes));
        EXPECT_FALSE(QFile::exists(remoteFile(QString(c.name) + ".tmp")));
        EXPECT_EQ(t->transferred(), c.size);
        EXPECT_EQ(t->progress(), 100.0);
        EXPECT_EQ(toasts, std::vector<QString>{"传输完毕|所有任务已传输完毕"});
        transferQueue().clear();
    }
}

TEST_F(SftpTransfersTest, AResumedUploadTrustsATmpOnlyWhenItsLastBlockMatches) {
    NEED_SESSION(m);
    fixedSteps(MiB);
    const QByteArray file = randomBytes(8 * MiB, 7);
    QByteArray foreignTail = file.left(5 * MiB);
    foreignTail[5 * MiB - 10] = char(foreignTail[5 * MiB - 10] ^ 0x55); // differs inside the last block only
    struct Case {
        const char *name;
        QByteArray tmp;
        qint64 from; // where the run writes from; -1: the .tmp was complete, only renamed
    };
    const Case cases[] = {
        {"ours-5.bin", file.left(5 * MiB), 5 * MiB},
        {"foreign-5.bin", foreignTail, 0},
        {"foreign-same-size.bin", randomBytes(8 * MiB, 99), 0},
        {"larger.bin", file + QByteArray("trailing"), 0},
        {"complete.bin", file, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString tmp = remoteFile(QString(c.name) + ".tmp");
        ASSERT_TRUE(writeFile(tmp, c.tmp));
        ::chown(QFile::encodeName(tmp).constData(), 1001, 1001);
        auto t = std::make_shared<FileManager>(local(c.name, file), remoteDir(), m->sftp, FileManager::Upload);
        t->budget = steps;
        std::vector<double> seen;
        t->progress.watch(t.get(), [&] { seen.push_back(t->progress()); });
        std::vector<qint64> written;
        t->transferred.watch(t.get(), [&] { written.push_back(t->transferred()); });
        transferQueue().append(t);
        startDetached(TransferRun::upload(t));
        ASSERT_TRUE(waitSettled(t));
        EXPECT_EQ(t->status(), FileManager::Done) << t->error().toStdString();
        ASSERT_FALSE(written.empty());
        ASSERT_FALSE(seen.empty());
        if (c.from < 0) {
            EXPECT_EQ(written, std::vector<qint64>{8 * MiB});
        } else {
            // Steps are 1 MiB: the first one ends a step past where the run began.
            const auto firstWrite = c.from ? written.at(1) : written.at(0);
            EXPECT_EQ(firstWrite, c.from + MiB);
        }
        if (c.from == 5 * MiB) {
            EXPECT_EQ(seen.front(), 62.5);
        }
        EXPECT_EQ(sha(readAll(remoteFile(c.name))), sha(file));
        EXPECT_FALSE(QFile::exists(tmp));
    }
}

TEST_F(SftpTransfersTest, PauseKeepsTheTmpAndResumeGoesOnFromIt) {
    NEED_SESSION(m);
    fixedSteps(MiB);
    const QByteArray file = randomBytes(8 * MiB, 3);
    auto t = queueUpload(*m, local("big.bin", file), remoteDir(), steps);
    t->transferred.watch(t.get(), [&] {
        if (t->transferred() >= 5 * MiB) {
            pauseTransfer(*t);
        }
    });
    // Resume while the paused run still ends is refused: one run per .tmp.
    bool refusedWhileRunning = false;
    t->status.watch(t.get(), [&] {
        if (t->status() == FileManager::Paused && t->running()) {
            resumeTransfer(t);
            refusedWhileRunning = t->status() == FileManager::Paused;
        }
    });
    ASSERT_TRUE(waitSettled(t));
    EXPECT_TRUE(refusedWhileRunning);
    EXPECT_EQ(t->status(), FileManager::Paused);
    EXPECT_EQ(t->transferred(), 5 * MiB);
    EXPECT_EQ(QFileInfo(remoteFile("big.bin.tmp")).size(), 5 * MiB);
    EXPECT_FALSE(QFile::exists(remoteFile("big.bin")));

    QObject::disconnect(&t->transferred, nullptr, t.get(), nullptr);
    QObject::disconnect(&t->status, nullptr, t.get(), nullptr);
    EXPECT_EQ(t->progress(), 62.5);
    std::vector<qint64> written;
    t->transferred.watch(t.get(), [&] { written.push_back(t->transferred()); });
    resumeTransfer(t);
    EXPECT_TRUE(t->running());
    ASSERT_TRUE(waitSettled(t));
    EXPECT_EQ(t->status(), FileManager::Done) << t->error().toStdString();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front(), 6 * MiB); // one step on from the .tmp, not from 0
    EXPECT_EQ(sha(readAll(remoteFile("big.bin"))), sha(file));
    EXPECT_FALSE(QFile::exists(remoteFile("big.bin.tmp")));
}

TEST_F(SftpTransfersTest, CancelRemovesTheTmpOfARunningUploadOnly) {
    NEED_SESSION(m);
    fixedSteps(MiB);
    struct Case {
        const char *name;
        bool pauseFirst;
        bool tmpStays;
    };
    const Case cases[] = {{"running.bin", false, false}, {"paused.bin", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto t = queueUpload(*m, local(c.name, randomBytes(8 * MiB, 5)), remoteDir(), steps);
        t->transferred.watch(t.get(), [&] {
            if (t->transferred() >= 2 * MiB && t->status() == FileManager::Running) {
                if (c.pauseFirst) {
                    pauseTransfer(*t);
                } else {
                    cancelTransfer(t);
                }
            }
        });
        ASSERT_TRUE(waitSettled(t));
        if (c.pauseFirst) {
            ASSERT_EQ(t->status(), FileManager::Paused);
            cancelTransfer(t);
        }
        EXPECT_EQ(t->status(), FileManager::Cancelled);
        EXPECT_TRUE(std::find(transferQueue().begin(), transferQueue().end(), t) == transferQueue().end());
        EXPECT_EQ(QFile::exists(remoteFile(QString(c.name) + ".tmp")), c.tmpStays);
        EXPECT_FALSE(QFile::exists(remoteFile(c.name)));
    }
}

TEST_F(SftpTransfersTest, AFailedRenameKeepsTheTmpAndSaysWhy) {
    NEED_SESSION(m);
    // A folder where the file should land: it cannot be replaced.
    ASSERT_TRUE(QDir(remote.path()).mkpath("taken.bin/inner"));
    const QByteArray bytes = randomBytes(MiB, 11);
    auto t = queueUpload(*m, local("taken.bin", bytes), remoteDir(), steps);
    std::vector<int> statuses;
    t->status.watch(t.get(), [&] { statuses.push_back(t->status()); });
    ASSERT_TRUE(waitSettled(t));
    EXPECT_EQ(statuses, (std::vector<int>{FileManager::Running, FileManager::Paused})); // never done
    EXPECT_TRUE(t->error().contains("taken.bin")) << t->error().toStdString();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_TRUE(toasts[0].startsWith("文件上传失败|")) << toasts[0].toStdString();
    EXPECT_EQ(sha(readAll(remoteFile("taken.bin.tmp"))), sha(bytes));
}

TEST_F(SftpTransfersTest, ThreeUploadsRunAtOnce) {
    NEED_SESSION(m);
    fixedSteps(256 * 1024);
    std::vector<std::shared_ptr<FileManager>> tasks;
    std::vector<QByteArray> files;
    int mostRunning = 0;
    for (int i = 0; i < 3; ++i) {
        files.push_back(randomBytes(4 * MiB, 20 + i));
        tasks.push_back(queueUpload(*m, local(QString("three-%1.bin").arg(i), files.back()), remoteDir(), steps));
    }
    for (auto &t : tasks) {
        t->transferred.watch(t.get(), [&] {
            const int n = static_cast<int>(std::count_if(tasks.begin(), tasks.end(), [](const auto &x) {
                return x->status() == FileManager::Running && x->transferred() > 0;
            }));
            mostRunning = std::max(mostRunning, n);
        });
    }
    ASSERT_TRUE(waitUntil(
        [&] { return std::none_of(tasks.begin(), tasks.end(), [](auto &t) { return t->running(); }); }, kLong));
    EXPECT_EQ(mostRunning, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tasks[i]->status(), FileManager::Done) << tasks[i]->error().toStdString();
        EXPECT_EQ(sha(readAll(remoteFile(QString("three-%1.bin").arg(i)))), sha(files[i]));
    }
    EXPECT_EQ(std::count(toasts.begin(), toasts.end(), QString("传输完毕|所有任务已传输完毕")), 1);
}

// The server allows a connection four session channels (MaxSessions 4); the
// shell and the file manager hold two, and the probes tick meanwhile. Eight
// uploads started at once all complete: they wait for their turns (shown as
// waiting), at most a few run, a command still gets its channel, the probes
// keep reporting meanwhile, and nothing refused reaches the error log.
TEST_F(SftpTransfersTest, EightUploadsWaitTheirTurnsWithinFourSessions) {
    SshdFixture::Options few;
    few.maxSessions = 4;
    SshdFixture small(few);
    env.pauses.tickMs = 100;
    NEED_SESSION_ON(m, small);
    fixedSteps(256 * 1024);
    ASSERT_TRUE(waitUntil([&] { return !m->networkStat().networkStat.empty(); }, kLong)) << "the probes report";

    const std::shared_ptr<ChannelBudget> budget = m->sshClient->budget();
    int mostTransfers = 0;
    QObject watcher;
    QObject::connect(budget.get(), &ChannelBudget::changed, &watcher,
                     [&] { mostTransfers = std::max(mostTransfers, budget->transfers()); });
    int reportsDuringUploads = 0;
    const auto countReport = [&] { reportsDuringUploads += unfinishedTransfers() > 0; };
    for (const ObservableBase *report : std::initializer_list<const ObservableBase *>{
             &m->networkStat, &m->memory, &m->cpuGroup, &m->fileSystemData, &m->topProcesses}) {
        report->watch(&watcher, countReport);
    }
    std::vector<std::shared_ptr<FileManager>> tasks;
    std::vector<QByteArray> files;
    std::vector<bool> waited(8, false);
    for (int i = 0; i < 8; ++i) {
        files.push_back(randomBytes(4 * MiB, 40 + i));
        tasks.push_back(queueUpload(*m, local(QString("eight-%1.bin").arg(i), files.back()), remoteDir(), steps));
        tasks.back()->waiting.watch(&watcher, [&waited, &tasks, i] { waited[i] = waited[i] || tasks[i]->waiting(); });
        waited[i] = tasks.back()->waiting();
    }
    // A command of the session gets a channel while the uploads go on.
    EXPECT_TRUE(runTask(m->checkServerPathExist(QFile::decodeName(remoteDir()))));
    EXPECT_GT(unfinishedTransfers(), 0) << "the command did not wait for the uploads to end";

    ASSERT_TRUE(waitUntil(
        [&] { return std::none_of(tasks.begin(), tasks.end(), [](auto &t) { return t->running(); }); }, kLong));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(tasks[i]->status(), FileManager::Done) << i << " " << tasks[i]->error().toStdString();
        EXPECT_EQ(sha(readAll(remoteFile(QString("eight-%1.bin").arg(i)))), sha(files[i])) << i;
        EXPECT_FALSE(QFile::exists(remoteFile(QString("eight-%1.bin.tmp").arg(i)))) << i;
        EXPECT_FALSE(tasks[i]->waiting()) << i;
    }
    EXPECT_GE(std::count(waited.begin(), waited.end(), true), 4) << "most of them waited for a turn";
    EXPECT_LE(mostTransfers, ChannelBudget::kTransfersAtOnce);
    EXPECT_GE(reportsDuringUploads, 2) << "the probes kept a channel";
    const QByteArray log = readAll(errorLogPath());
    EXPECT_FALSE(log.contains("refused")) << log.left(2000).toStdString();
    EXPECT_FALSE(log.contains("Uncaught")) << log.left(2000).toStdString();
    EXPECT_EQ(std::count(toasts.begin(), toasts.end(), QString("传输完毕|所有任务已传输完毕")), 1);
}

TEST_F(SftpTransfersTest, DownloadsTakeTheRightFileUnderASafeName) {
    NEED_SESSION(m);
    struct Case {
        QByteArray remoteName; // the server's bytes
        qint64 size;
        const char *localName; // null: refused, nothing written
    };
    const Case cases[] = {
        {"empty.txt", 0, "empty.txt"},
        {"data.bin", 5 * MiB + 3, "data.bin"},
        {"a:b?.txt", 1000, "a-b_.txt"},
        {"back\\slash.txt", 2000, "back_slash.txt"},
        {"caf\xe9.txt", 3000, "caf\xef\xbf\xbd.txt"},
        {"..", 0, nullptr},
    };
    quint32 seed = 40;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.remoteName.toStdString());
        const QByteArray bytes = randomBytes(c.size, seed++);
        const QByteArray path = remoteDir() + "/" + c.remoteName;
        if (c.localName) {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
            ::close(fd);
        }
        const QStringList before = QDir(downloads.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        toasts.clear();
        auto t = queueDownload(*m, path, downloads.path(), steps);
        ASSERT_TRUE(waitSettled(t));
        if (!c.localName) {
            EXPECT_NE(t->status(), FileManager::Done);
            EXPECT_FALSE(t->error().isEmpty());
            EXPECT_EQ(QDir(downloads.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
            EXPECT_TRUE(toasts.empty());
            continue;
        }
        EXPECT_EQ(t->status(), FileManager::Done) << t->error().toStdString();
        EXPECT_EQ(t->name, QString::fromUtf8(c.localName));
        const QString saved = QDir(downloads.path()).filePath(QString::fromUtf8(c.localName));
        EXPECT_EQ(t->localPath(), saved);
        EXPECT_EQ(sha(readAll(saved)), sha(bytes));
        EXPECT_EQ(t->transferred(), c.size);
        EXPECT_EQ(t->progress(), 100.0);
        EXPECT_EQ(toasts, std::vector<QString>{"传输完毕|所有任务已传输完毕"});
        transferQueue().clear();
        ::unlink(path.constData()); // QTemporaryDir cannot remove a name that is not UTF-8
    }
}

TEST_F(SftpTransfersTest, CancellingADownloadStopsItAndKeepsThePart) {
    NEED_SESSION(m);
    fixedSteps(MiB);
    ASSERT_TRUE(writeFile(remoteFile("long.bin"), randomBytes(32 * MiB, 8)));
    auto t = queueDownload(*m, remoteDir() + "/long.bin", downloads.path(), steps);
    t->transferred.watch(t.get(), [&] {
        if (t->transferred() >= 2 * MiB && t->status() == FileManager::Running) {
            cancelTransfer(t);
        }
    });
    ASSERT_TRUE(waitSettled(t));
    const qint64 kept = QFileInfo(t->localPath()).size();
    EXPECT_GE(kept, 2 * MiB);
    EXPECT_LT(kept, 32 * MiB);
    EXPECT_EQ(t->status(), FileManager::Cancelled);
    EXPECT_TRUE(toasts.empty());
}

TEST_F(SftpTransfersTest, ATransferWhoseSessionClosesFailsCleanly) {
    NEED_SESSION(m);
    fixedSteps(MiB);
    ASSERT_TRUE(writeFile(remoteFile("down.bin"), randomBytes(32 * MiB, 9)));
    auto down = queueDownload(*m, remoteDir() + "/down.bin", downloads.path(), steps);
    auto up = queueUpload(*m, local("up.bin", randomBytes(32 * MiB, 10)), remoteDir(), steps);
    ASSERT_TRUE(waitUntil([&] { return down->transferred() >= 2 * MiB && up->transferred() >= 2 * MiB; }, kLong))
        << down->transferred() << " " << up->transferred() << " " << down->error().toStdString() << " "
        << up->error().toStdString();
    m->release(); // the tab closes
    ASSERT_TRUE(waitSettled(down));
    ASSERT_TRUE(waitSettled(up));
    for (const auto &t : {down, up}) {
        EXPECT_NE(t->status(), FileManager::Done);
        EXPECT_FALSE(t->error().isEmpty());
    }
    EXPECT_EQ(up->status(), FileManager::Paused);
    const qint64 kept = QFileInfo(down->localPath()).size();
    // A resume after the session is gone fails the same way, and nothing more is written.
    resumeTransfer(up);
    ASSERT_TRUE(waitSettled(up));
    EXPECT_EQ(up->status(), FileManager::Paused);
    EXPECT_TRUE(up->error().contains("closed")) << up->error().toStdString();
    EXPECT_EQ(QFileInfo(down->localPath()).size(), kept);
}

// Keys typed one at a time into the session's shell, each waiting for its
// echo; the times from the write to the echo on the event loop, in ms.
std::vector<double> echoTimes(SshChannel &shell, int keys) {
    std::vector<double> times;
    QByteArray seen;
    QObject ctx;
    QObject::connect(&shell, &SshChannel::data, &ctx, [&](const QByteArray &b) { seen += b; });
    for (int i = 0; i < keys; ++i) {
        const char key = static_cast<char>('a' + i % 26);
        seen.clear();
        QElapsedTimer t;
        t.start();
        shell.write(QByteArray(1, key));
        if (!waitUntil([&] { return seen.contains(key); }, kLong)) {
            break;
        }
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    shell.write(QByteArray(1, '\x15')); // clears the typed line
    return times;
}

TEST_F(SftpTransfersTest, TheShellAnswersPromptlyWhileTransfersRun) {
    NEED_SESSION(m);
    ASSERT_TRUE(waitUntil([&] { return m->terminal->buffer().getTextUtf8().find('$') != std::string::npos; }, kLong));
    // Sparse: large without costing the disk to read.
    const auto sparse = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(1024 * MiB);
    };
    ASSERT_TRUE(sparse(remoteFile("huge-down.bin")));
    ASSERT_TRUE(sparse(QDir(localDir.path()).filePath("huge-up.bin")));
    struct Case {
        const char *name;
        std::function<std::shared_ptr<FileManager>()> start;
    };
    const Case cases[] = {
        {"download", [&] { return queueDownload(*m, remoteDir() + "/huge-down.bin", downloads.path(), steps); }},
        {"upload", [&] { return queueUpload(*m, QDir(localDir.path()).filePath("huge-up.bin"), remoteDir(), steps); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto t = c.start();
        ASSERT_TRUE(waitUntil([&] { return t->transferred() > 4 * MiB || !t->running(); }, kLong));
        std::vector<double> times = echoTimes(*m->session, 40);
        // Measured only while the transfer ran.
        EXPECT_TRUE(t->running()) << "the transfer ended before the keys did";
        cancelTransfer(t);
        ASSERT_TRUE(waitSettled(t));
        ASSERT_EQ(times.size(), 40u);
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2], worst = times.back();
        std::printf("echo during the %s: median %.1f ms, worst %.1f ms\n", c.name, median, worst);
        // Bounds a loaded two-core machine under ASan meets; a transfer step
        // that holds the worker for long misses them by far.
        EXPECT_LT(median, 100.0);
        EXPECT_LT(worst, 3000.0);
    }
}

TEST_F(SftpTransfersTest, TheShellEchoesWhileALargeDownloadRuns) {
    NEED_SESSION(m);
    // Sparse: big without costing the disk.
    {
        QFile f(remoteFile("huge.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(1024 * MiB));
    }
    auto t = queueDownload(*m, remoteDir() + "/huge.bin", downloads.path(), steps);
    ASSERT_TRUE(waitUntil([&] { return t->transferred() > 8 * MiB; }, kLong));
    const auto screen = [&] { return QString::fromStdString(m->terminal->buffer().getTextUtf8()); };
    QElapsedTimer echo;
    echo.start();
    m->terminal->textInput(U"echo mark-$((6*7))\r");
    ASSERT_TRUE(waitUntil([&] { return screen().contains("mark-42"); }, kLong));
    const qint64 ms = echo.elapsed();
    EXPECT_TRUE(t->running()) << "the download ended before the shell answered (" << ms << " ms)";
    std::printf("echo while downloading: %lld ms at %lld MiB\n", static_cast<long long>(ms),
                static_cast<long long>(t->transferred() / MiB));
    cancelTransfer(t);
    ASSERT_TRUE(waitSettled(t));
}

} // namespace
