#pragma once

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "emulator/core/Terminal.h"
#include "session/SessionStores.h"
#include "session/SshTestSupport.h"
#include "session/sftp/SftpTransfers.h"
#include "session/termpage/TermLogic.h"
#include "session/term/TermModel.h"
#include "support/TempHome.h"
#include "support/ToastRecorder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvex::test {

constexpr int kSftpLong = 120000; // ms; ASan on a loaded machine

// Bytes nothing compresses; the same for the same seed.
inline QByteArray randomBytes(qsizetype n, quint32 seed) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(seed);
    g.fillRange(reinterpret_cast<quint32 *>(b.data()), n / 4);
    for (qsizetype i = n / 4 * 4; i < n; ++i) {
        b[i] = static_cast<char>(g.generate());
    }
    return b;
}

inline bool writeBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every entry under the folder: files by sha256 and mode, folders by mode,
// links by target. Two trees are equal when these maps are.
inline std::map<std::string, std::string> treeOf(const QString &root) {
    std::map<std::string, std::string> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        struct stat st {};
        ::lstat(QFile::encodeName(p).constData(), &st);
        const std::string rel = QDir(root).relativeFilePath(p).toStdString();
        const QString mode = QString::number(st.st_mode & 07777, 8);
        if (S_ISLNK(st.st_mode)) {
            char target[4096] = {};
            const ssize_t n = ::readlink(QFile::encodeName(p).constData(), target, sizeof target - 1);
            out[rel] = "link " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            out[rel] = "dir " + mode.toStdString();
        } else if (!S_ISREG(st.st_mode)) {
            out[rel] = "special " + mode.toStdString(); // a pipe's reader would wait for a writer
        } else {
            out[rel] = (mode + " ").toStdString() +
                       QCryptographicHash::hash(readBytes(p), QCryptographicHash::Sha256).toHex().toStdString();
        }
    }
    return out;
}

// The tree with one entry under another name.
inline std::map<std::string, std::string> withRenamed(std::map<std::string, std::string> tree,
                                                      const std::string &from, const std::string &to) {
    auto node = tree.extract(from);
    if (!node.empty()) {
        node.key() = to;
        tree.insert(std::move(node));
    }
    return tree;
}

// Hands a folder made here (as root) to the test user, as if it were theirs on the host.
inline void giveToTestUser(const QString &root) {
    const passwd *pw = ::getpwnam(SshdFixture::user().toUtf8().constData());
    if (!pw) {
        return;
    }
    ::chown(QFile::encodeName(root).constData(), pw->pw_uid, pw->pw_gid);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        ::lchown(QFile::encodeName(it.next()).constData(), pw->pw_uid, pw->pw_gid);
    }
}

inline uid_t testUserUid() {
    const passwd *pw = ::getpwnam(SshdFixture::user().toUtf8().constData());
    return pw ? pw->pw_uid : 0;
}

// Sessions against loopback sshd servers (the server is this machine, so a
// test reads the "remote" side directly), a remote folder the test user
// writes into, and the toasts shown.
class SftpSessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        openSessionStores();
        logic = Registry::put<TermLogic>();
        env.pauses = {0, 0, 0};
        env.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        env.prompts.verifyHostKey = acceptOnce();
        ::chmod(QFile::encodeName(remote.path()).constData(), 0777);
        ToastRecorder::install([this](const ToastMessage &t) { toasts.push_back(t.title + "|" + t.text); });
    }

    void TearDown() override {
        transferQueue().clear();
        logic->state.watchList.clear();
        for (const auto &m : models) {
            logic->state.terms.remove(m->termKey);
        }
        models.clear();
        Registry::remove<ToastPresenter>();
        closeSessionStores();
        home.reset();
    }

    // A connected session on the server, listed in the main pane under its key.
    std::shared_ptr<TermModel> connect(SshdFixture &server, const QString &hostId) {
        QString why;
        if (!SshdFixture::userReady(&why)) {
            return nullptr;
        }
        if (server.port() == 0 && !server.start(&why)) { // a second session reuses a running server
            ADD_FAILURE() << why.toStdString();
            return nullptr;
        }
        auto h = std::make_shared<HostModel>();
        h->id = hostId;
        h->name = hostId;
        h->ipAddress = "127.0.0.1";
        h->port = server.port();
        h->username = SshdFixture::user();
        h->password = SshdFixture::password();
        h->encoding = "utf-8";
        auto m =
            std::make_shared<TermModel>(std::make_shared<emu::Terminal>(1000), h, "key&&" + hostId + "_u", nullptr, env);
        models.push_back(m);
        startDetached(m->reConnect(&sink));
        waitUntil([&] { return m->connectionState() == TermModel::Disconnected || (m->session && m->sftp); },
                  kSftpLong);
        if (!m->sftp) {
            ADD_FAILURE() << "no SFTP session";
            return nullptr;
        }
        logic->state.terms.set(m->termKey, m);
        return m;
    }

    QString remoteFile(const QString &name) const { return QDir(remote.path()).filePath(name); }
    QByteArray remoteDir() const { return QFile::encodeName(remote.path()); }

    template <class T>
    static std::optional<T> await(QCoro::Task<T> &&task) {
        std::optional<T> out;
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            out = co_await std::move(task);
            done = true;
        };
        startDetached(run());
        if (!waitUntil([&] { return done; }, kSftpLong)) {
            return std::nullopt;
        }
        return out;
    }

    static bool run(QCoro::Task<> &&task) {
        bool done = false;
        auto body = [](QCoro::Task<> t, bool *flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        };
        startDetached(body(std::move(task), &done));
        return waitUntil([&] { return done; }, kSftpLong);
    }

    std::unique_ptr<TempHome> home;
    TermLogic *logic = nullptr;
    TermEnvironment env;
    SshdFixture sshd;
    QTemporaryDir remote;
    QTemporaryDir localDir;
    DataWrittenController sink;
    std::vector<std::shared_ptr<TermModel>> models;
    std::vector<QString> toasts;
};

#define NEED_SFTP(m, server, id)                                                                                       \
    std::shared_ptr<TermModel> m = connect(server, id);                                                                \
    if (!m) {                                                                                                          \
        if (!HasFailure()) {                                                                                           \
            GTEST_SKIP() << "SSH tests need the test user";                                                            \
        }                                                                                                              \
        return;                                                                                                        \
    }

} // namespace tolvex::test
