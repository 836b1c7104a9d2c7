#include "session/sftp/EditWatcher.h"
#include "session/sftp/RemoteEdit.h"
#include "session/sftp/SftpSessionFixture.h"
#include "support/ConsoleCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace tolvex;
using namespace tolvex::test;

namespace {

struct FileState {
    mode_t mode = 0;
    ino_t inode = 0;
    uid_t uid = 0;
};

FileState stateOf(const QString &path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {st.st_mode & 07777, st.st_ino, st.st_uid};
}

class RemoteEditTest : public SftpSessionFixture {
protected:
    void SetUp() override {
        SftpSessionFixture::SetUp();
        // The settle wait ends when the test says: at once, after what onWait does.
        EditWatcher::Timing timing;
        timing.wait = [this](int ms) { return testWait(this, ms); };
        watcher = std::make_unique<EditWatcher>(timing);
        watches.push_back(QObject::connect(watcher.get(), &EditWatcher::uploadStarted, [this](const QString &p) {
            started << p;
            if (onUploadStarted) {
                onUploadStarted(p);
            }
        }));
        watches.push_back(QObject::connect(watcher.get(), &EditWatcher::uploadEnded,
                                           [this](const QString &p, bool ok, const QString &why) {
                                               ended << (ok ? "ok " : "failed ") + p + (ok ? "" : ": " + why);
                                           }));
    }
    void TearDown() override {
        for (const auto &c : watches) {
            QObject::disconnect(c);
        }
        // Uploads still running end before the sessions go.
        waitUntil(
            [] {
                for (const WatchFiles &w : EditWatcher::list().items()) {
                    if (w.isUploading) {
                        return false;
                    }
                }
                return true;
            },
            kSftpLong);
        watcher.reset();
        for (const QString &dir : copies) {
            QDir(dir).removeRecursively();
        }
        SftpSessionFixture::TearDown();
    }

    static QCoro::Task<> testWait(RemoteEditTest *self, int ms) {
        if (self->onWait) {
            self->onWait(ms);
        }
        co_return;
    }

    // Opens the remote file for editing; the local copy, or "" when refused.
    QString open(const std::shared_ptr<TermModel> &m, const QString &remotePath,
                 OpenWith type = OpenWith::BuiltInEditor) {
        auto got = await(RemoteEdit::editFile(m, QFile::encodeName(remotePath), type, clock));
        if (!got) {
            ADD_FAILURE() << "the edit did not open";
            return {};
        }
        if (*got) {
            copies << QFileInfo(**got).absolutePath();
        }
        return got->value_or(QString());
    }

    const WatchFiles *entryOf(const QString &local) {
        for (const WatchFiles &w : EditWatcher::list().items()) {
            if (w.localPath == local) {
                return &w;
            }
        }
        return nullptr;
    }

    // An editor's save: new bytes and a modification time `secs` after what the watch knows.
    void save(const QString &local, const QByteArray &bytes, int secs) {
        ASSERT_TRUE(writeBytes(local, bytes));
        const WatchFiles *e = entryOf(local);
        ASSERT_TRUE(e);
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(e->lastModified.addSecs(secs), QFileDevice::FileModificationTime));
    }

    // Opens a file of the test user's holding "one"; its first upload will
    // see a second save ("three") while it runs, from another watch pass.
    QString openWithASaveDuringTheUpload(const std::shared_ptr<TermModel> &m, const QString &remotePath) {
        EXPECT_TRUE(writeBytes(remotePath, "one\n"));
        giveToTestUser(remotePath);
        const QString local = open(m, remotePath);
        onUploadStarted = [this, local](const QString &) {
            RemoteEditTest *self = this;
            const QString copy = local;
            self->onUploadStarted = nullptr; // this lambda goes: only the copies are used below
            self->save(copy, "three\n", 2);
            startDetached(self->watcher->pass());
        };
        return local;
    }

    bool passOnce() { return run(watcher->pass()); }
    bool waitEnded(int n) {
        return waitUntil([&] { return ended.size() >= n; }, kSftpLong);
    }

    std::unique_ptr<EditWatcher> watcher;
    // Where the opened copy's backup stamp is read.
    RemoteEdit::Clock clock = [] { return QDateTime::currentDateTime(); };
    std::function<void(int)> onWait;
    std::function<void(const QString &)> onUploadStarted;
    std::vector<QMetaObject::Connection> watches;
    QStringList started;
    QStringList ended;
    QStringList copies;
};

} // namespace

TEST_F(RemoteEditTest, AnEditedCopyGoesBackOnceWithItsFinalTextAndABackupStaysBeside) {
    NEED_SFTP(m, sshd, "edit");
    const QString remotePath = remoteFile("app.conf");
    ASSERT_TRUE(writeBytes(remotePath, "port = 80\n"));
    giveToTestUser(remotePath);
    clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(9, 7)); };

    const QString local = open(m, remotePath);
    ASSERT_FALSE(local.isEmpty());
    EXPECT_TRUE(local.startsWith(RemoteEdit::editFolder() + "/")) << local.toStdString();
    EXPECT_EQ(QFileInfo(local).fileName(), "app.conf");
    EXPECT_EQ(readBytes(local), "port = 80\n");
    EXPECT_EQ(readBytes(local + ".bak20243597"), "port = 80\n");
    const WatchFiles *e = entryOf(local);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->remotePath, remotePath);
    EXPECT_EQ(e->termKey, m->termKey);
    EXPECT_EQ(e->type, OpenWith::BuiltInEditor);

    // Nothing changed yet: nothing goes up.
    ASSERT_TRUE(passOnce());
    EXPECT_TRUE(started.isEmpty());

    // Saved, and saved again within the settle wait: this pass leaves it...
    save(local, "port = 8080\n", 1);
    onWait = [&](int) {
        onWait = nullptr;
        save(local, "port = 8443\n", 2);
    };
    ASSERT_TRUE(passOnce());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(readBytes(remotePath), "port = 80\n");
    // ...and the next one writes the final text, once.
    ASSERT_TRUE(passOnce());
    ASSERT_TRUE(waitEnded(1));
    EXPECT_EQ(ended.join('\n').toStdString(), ("ok " + local).toStdString());
    EXPECT_EQ(readBytes(remotePath), "port = 8443\n");
    ASSERT_TRUE(passOnce());
    EXPECT_EQ(started.size(), 1);
}

TEST_F(RemoteEditTest, ASaveDuringAnUploadGetsOneMoreUpload) {
    NEED_SFTP(m, sshd, "edit");
    const QString remotePath = remoteFile("notes.txt");
    const QString local = openWithASaveDuringTheUpload(m, remotePath);
    ASSERT_FALSE(local.isEmpty());
    save(local, "two\n", 1); // "three" is saved while it goes up
    ASSERT_TRUE(passOnce());
    ASSERT_TRUE(waitEnded(2));
    EXPECT_EQ(ended.join('\n').toStdString(), ("ok " + local + "\nok " + local).toStdString());
    EXPECT_EQ(readBytes(remotePath), "three\n");
    const WatchFiles *e = entryOf(local);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->isUploading);
    EXPECT_FALSE(e->needsUpload);
    EXPECT_EQ(started.size(), 1); // one upload task, run twice
}

// The upload that a save during an upload asks for says, when it fails, that it was the second.
TEST_F(RemoteEditTest, AFailedUploadOnceMoreIsReportedAsTheReupload) {
    NEED_SFTP(m, sshd, "edit");
    const QString remotePath = remoteFile("again.txt");
    const QString local = openWithASaveDuringTheUpload(m, remotePath);
    ASSERT_FALSE(local.isEmpty());
    // Between the two uploads the file becomes another user's and read-only.
    const QByteArray disk = QFile::encodeName(remotePath);
    const auto takenAway = QObject::connect(watcher.get(), &EditWatcher::uploadEnded, [&] {
        ::chown(disk.constData(), 0, static_cast<gid_t>(-1));
        ::chmod(disk.constData(), 0444);
    });
    ConsoleCapture console;
    save(local, "two\n", 1);
    ASSERT_TRUE(passOnce());
    ASSERT_TRUE(waitEnded(2));
    QObject::disconnect(takenAway);
    EXPECT_NE(readBytes(remotePath), "one\n"); // the first upload went up
    const QStringList lines = ConsoleCapture::lines();
    EXPECT_TRUE(lines.contains("✅ 上传完成: " + remotePath)) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^❌ 重新上传失败: .*属于其他用户")).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter("❌ 上传失败").isEmpty()) << lines.join('\n').toStdString();
}

TEST_F(RemoteEditTest, FilesOverTheSizeLimitAreNotOpened) {
    NEED_SFTP(m, sshd, "edit");
    struct Case {
        const char *name;
        qint64 size;
        bool opens;
    };
    const Case cases[] = {{"at-limit.log", RemoteEdit::kMaxSize, true},
                          {"over-limit.log", RemoteEdit::kMaxSize + 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        ASSERT_TRUE(writeBytes(remoteFile(c.name), QByteArray(c.size, 'z')));
        const QString local = open(m, remoteFile(c.name));
        EXPECT_EQ(!local.isEmpty(), c.opens);
        const bool listed = std::any_of(EditWatcher::list().begin(), EditWatcher::list().end(),
                                        [&](const WatchFiles &w) { return w.remotePath == remoteFile(c.name); });
        EXPECT_EQ(listed, c.opens);
        EXPECT_EQ(toasts,
                  c.opens ? std::vector<QString>{} : std::vector<QString>{"提示|文件内容大于10M，请下载后打开"});
    }
}

TEST_F(RemoteEditTest, WriteBackKeepsModesNeverOpensAFileToOthersAndRefusesAnotherUsersFile) {
    NEED_SFTP(m, sshd, "edit");
    const QString lockedDir = remoteFile("locked-dir"); // root's: no temporary file can be made there
    ASSERT_TRUE(QDir().mkpath(lockedDir));
    ::chmod(QFile::encodeName(lockedDir).constData(), 0755);
    struct Case {
        const char *path;
        mode_t mode;
        bool userOwns;
        mode_t modeAfter;
        bool uploaded;
        bool sameInode; // written in place
    };
    const Case cases[] = {
        {"plain.txt", 0644, true, 0644, true, false},          {"script.sh", 0750, true, 0750, true, false},
        {"readonly.txt", 0444, true, 0644, true, false},       {"others.txt", 0444, false, 0444, false, true},
        {"locked-dir/mine.txt", 0640, true, 0640, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString remotePath = remoteFile(c.path);
        ASSERT_TRUE(writeBytes(remotePath, "before\n"));
        ::chmod(QFile::encodeName(remotePath).constData(), 0644);
        if (c.userOwns) {
            ::chown(QFile::encodeName(remotePath).constData(), testUserUid(), static_cast<gid_t>(-1));
        }
        const QString local = open(m, remotePath);
        ASSERT_FALSE(local.isEmpty());
        ::chmod(QFile::encodeName(remotePath).constData(), c.mode);
        const FileState before = stateOf(remotePath);

        toasts.clear();
        ended.clear();
        ConsoleCapture console;
        save(local, "after\n", 1);
        ASSERT_TRUE(passOnce());
        ASSERT_TRUE(waitEnded(1));
        // Without the owner's write bit the owner is set beside the SSH user.
        const QString whose = QStringLiteral("远程文件UID=%1, 当前SSH用户=%2(uid=%3)")
                                  .arg(before.uid)
                                  .arg(SshdFixture::user())
                                  .arg(testUserUid());
        EXPECT_EQ(ConsoleCapture::lines().contains(whose), !(c.mode & 0200))
            << ConsoleCapture::lines().join('\n').toStdString();
        const FileState after = stateOf(remotePath);
        EXPECT_EQ(readBytes(remotePath), c.uploaded ? "after\n" : "before\n");
        EXPECT_EQ(after.mode, c.modeAfter) << std::oct << after.mode;
        EXPECT_EQ(after.uid, before.uid);
        EXPECT_EQ(after.inode == before.inode, c.sameInode);
        EXPECT_EQ(ended.at(0).startsWith("ok "), c.uploaded) << ended.at(0).toStdString();
        if (!c.uploaded) {
            ASSERT_EQ(toasts.size(), 1u);
            EXPECT_TRUE(toasts[0].startsWith("上传失败|")) << toasts[0].toStdString();
            EXPECT_TRUE(toasts[0].contains("属于其他用户")) << toasts[0].toStdString();
        }
        // No temporary file is left beside the target.
        const QStringList around = QDir(QFileInfo(remotePath).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(around.filter(".tolvex-").isEmpty()) << around.join(", ").toStdString();
    }
}

TEST_F(RemoteEditTest, TheSamePathOnTwoHostsKeepsTwoCopiesEachWrittenThroughItsOwnSession) {
    // Host B has a disk of its own: the same path holds another file there.
    QTemporaryDir diskOfB;
    ASSERT_TRUE(diskOfB.isValid());
    ::chmod(QFile::encodeName(diskOfB.path()).constData(), 0777);
    SshdFixture::Options onItsOwnDisk;
    onItsOwnDisk.bindMounts = {{diskOfB.path(), remote.path()}};
    SshdFixture second(onItsOwnDisk);
    NEED_SFTP(a, sshd, "host-a");
    NEED_SFTP(b, second, "host-b");
    const QString remotePath = remoteFile("hosts");
    const QString remotePathOnB = QDir(diskOfB.path()).filePath("hosts");
    ASSERT_TRUE(writeBytes(remotePath, "127.0.0.1 host-a\n"));
    ASSERT_TRUE(writeBytes(remotePathOnB, "127.0.0.1 host-b\n"));
    giveToTestUser(remotePath);
    giveToTestUser(remotePathOnB);
    const QString localA = open(a, remotePath);
    const QString localB = open(b, remotePath);
    ASSERT_FALSE(localA.isEmpty());
    ASSERT_FALSE(localB.isEmpty());
    EXPECT_NE(localA, localB);
    EXPECT_EQ(readBytes(localA), "127.0.0.1 host-a\n");
    EXPECT_EQ(readBytes(localB), "127.0.0.1 host-b\n");
    ASSERT_TRUE(entryOf(localA) && entryOf(localB));
    EXPECT_EQ(entryOf(localA)->termKey, a->termKey);
    EXPECT_EQ(entryOf(localB)->termKey, b->termKey);

    // Each copy goes back to the host it came from, and only there.
    save(localA, "10.0.0.1 a-first\n", 1);
    save(localB, "10.0.0.2 b-first\n", 1);
    ASSERT_TRUE(passOnce());
    ASSERT_TRUE(waitEnded(2));
    EXPECT_EQ(readBytes(remotePath), "10.0.0.1 a-first\n");
    EXPECT_EQ(readBytes(remotePathOnB), "10.0.0.2 b-first\n");
    ended.clear();

    // B's session closes: its copy is no longer written back, A's still is.
    logic->state.terms.remove(b->termKey);
    b->release();
    EXPECT_FALSE(EditWatcher::sessionOpen(*entryOf(localB)));
    EXPECT_TRUE(EditWatcher::sessionOpen(*entryOf(localA)));
    save(localB, "10.0.0.2 from-b\n", 2);
    save(localA, "10.0.0.1 from-a\n", 2);
    ASSERT_TRUE(passOnce());
    ASSERT_TRUE(waitEnded(1));
    EXPECT_EQ(ended.join('\n').toStdString(), ("ok " + localA).toStdString());
    EXPECT_EQ(readBytes(remotePath), "10.0.0.1 from-a\n");
    EXPECT_EQ(readBytes(remotePathOnB), "10.0.0.2 b-first\n");
    EXPECT_EQ(readBytes(localB), "10.0.0.2 from-b\n");

    // Opened again from a live session of host B, its entry is that session's.
    auto b2 = connect(second, "host-b-again");
    ASSERT_TRUE(b2);
    // (The new session's host is the same server: the copy is the same one.)
    const QString again = open(b2, remotePath);
    EXPECT_EQ(again, localB);
    EXPECT_EQ(entryOf(localB)->termKey, b2->termKey);
    EXPECT_TRUE(EditWatcher::sessionOpen(*entryOf(localB)));
}
