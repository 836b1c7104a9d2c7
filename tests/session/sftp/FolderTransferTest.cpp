#include "session/sftp/FileManager.h"
#include "session/sftp/FolderTransfer.h"
#include "session/sftp/SftpSessionFixture.h"

#include <QDir>
#include <QRandomGenerator>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace tolvex;
using namespace tolvex::test;

namespace {

// A tree with what trips folder transfers up: nesting, an empty folder, a
// name with spaces and quotes, one that starts with "-", several modes.
void makeAwkwardTree(const QString &top) {
    struct File {
        const char *path;
        QByteArray bytes;
        mode_t mode;
    };
    const File files[] = {
        {"readme.md", "# hi\n", 0644},
        {"src/lib/core.c", QByteArray(200000, 'c'), 0644},
        {"src/run.sh", "#!/bin/sh\n", 0755},
        {"keys/private", "secret", 0600},
        {"it's a \"name\" with spaces", "q", 0644},
        {"-rf", "not an option", 0644},
        {"a:b?.txt", "a file download saves this as a-b_.txt", 0644},
    };
    for (const File &f : files) {
        ASSERT_TRUE(writeBytes(QDir(top).filePath(f.path), f.bytes));
        ::chmod(QFile::encodeName(QDir(top).filePath(f.path)).constData(), f.mode);
    }
    ASSERT_TRUE(QDir().mkpath(QDir(top).filePath("empty")));
}

class FolderTransferTest : public SftpSessionFixture {};

} // namespace

TEST_F(FolderTransferTest, AFolderGoesUpAndComesBackTheSameAndArchivesOfItsNameSurvive) {
    NEED_SFTP(m, sshd, "folders");
    // The folder's name itself starts with "-" and holds a space.
    const QString top = QDir(localDir.path()).filePath("-my project");
    makeAwkwardTree(top);
    // Files named like the archives the transfer could have made.
    ASSERT_TRUE(writeBytes(top + ".tar.gz", "the user's own local archive"));
    ASSERT_TRUE(writeBytes(remoteFile("-my project.tar.gz"), "the user's own remote archive"));

    const auto up = await(FolderTransfer::upload(m, top, remoteDir()));
    ASSERT_TRUE(up);
    EXPECT_EQ(*up, FolderTransfer::Outcome::Done) << ::testing::PrintToString(toasts);
    EXPECT_EQ(treeOf(remoteFile("-my project")), treeOf(top));
    EXPECT_EQ(toasts, (std::vector<QString>{"传输完毕|所有任务已传输完毕", "上传成功|打包文件上传成功，准备解压...",
                                            "解压完成|文件夹内容已恢复"}));
    // Only the folder and the user's archive are left on the host.
    EXPECT_EQ(QDir(remote.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"-my project", "-my project.tar.gz"}));
    EXPECT_EQ(readBytes(top + ".tar.gz"), "the user's own local archive");
    EXPECT_EQ(readBytes(remoteFile("-my project.tar.gz")), "the user's own remote archive");

    // And back down, next to a local archive of the same name.
    QTemporaryDir downloads;
    ASSERT_TRUE(writeBytes(QDir(downloads.path()).filePath("-my project.tar.gz"), "another local archive"));
    transferQueue().clear();
    toasts.clear();
    const QByteArray remoteFolder = QFile::encodeName(remoteFile("-my project"));
    const auto down = await(FolderTransfer::download(m, remoteFolder, downloads.path()));
    ASSERT_TRUE(down);
    EXPECT_EQ(*down, FolderTransfer::Outcome::Done) << ::testing::PrintToString(toasts);
    // Unpacked under Windows names, as a file download names its file.
    EXPECT_EQ(treeOf(QDir(downloads.path()).filePath("-my project")),
              withRenamed(withRenamed(treeOf(top), "it's a \"name\" with spaces", "it's a _name_ with spaces"),
                          "a:b?.txt", "a-b_.txt"));
    EXPECT_EQ(readBytes(QDir(downloads.path()).filePath("-my project.tar.gz")), "another local archive");
    EXPECT_EQ(readBytes(remoteFile("-my project.tar.gz")), "the user's own remote archive");
    ASSERT_EQ(transferQueue().size(), 1u);
    const auto task = transferQueue().at(0);
    EXPECT_EQ(task->folderName(), "-my project");
    EXPECT_EQ(task->status(), FileManager::Done);
    EXPECT_EQ(task->localPath(), QDir(downloads.path()).filePath("-my project"));
    // The host's temporary archive is gone again.
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(task->remotePath()))) << task->remotePath().toStdString();
}

TEST_F(FolderTransferTest, AFailingTarOnTheHostIsReportedAsAFailure) {
    NEED_SFTP(m, sshd, "folders");
    // Unreadable to the test user: tar on the host fails.
    const QString locked = remoteFile("locked");
    ASSERT_TRUE(writeBytes(QDir(locked).filePath("inner/file"), "x"));
    ::chmod(QFile::encodeName(QDir(locked).filePath("inner")).constData(), 0700);
    QTemporaryDir downloads;
    const auto down = await(FolderTransfer::download(m, QFile::encodeName(locked), downloads.path()));
    ASSERT_TRUE(down);
    EXPECT_EQ(*down, FolderTransfer::Outcome::Failed);
    ASSERT_FALSE(toasts.empty());
    EXPECT_TRUE(toasts.back().startsWith("下载失败|tar: ")) << toasts.back().toStdString();
    EXPECT_TRUE(toasts.back().contains("Permission denied")) << toasts.back().toStdString();
    ASSERT_EQ(transferQueue().size(), 1u);
    EXPECT_FALSE(transferQueue().at(0)->error().isEmpty());
    EXPECT_TRUE(QDir(downloads.path()).isEmpty());

    // A target folder the host does not let the user write into: a failure toast, no "解压完成".
    const QString top = QDir(localDir.path()).filePath("small");
    ASSERT_TRUE(writeBytes(QDir(top).filePath("a"), "a"));
    const QString target = remoteFile("readonly");
    ASSERT_TRUE(QDir().mkpath(target));
    giveToTestUser(target);
    ::chmod(QFile::encodeName(target).constData(), 0500);
    toasts.clear();
    const auto up = await(FolderTransfer::upload(m, top, QFile::encodeName(target)));
    ASSERT_TRUE(up);
    EXPECT_EQ(*up, FolderTransfer::Outcome::Failed);
    ASSERT_FALSE(toasts.empty());
    EXPECT_TRUE(toasts.back().startsWith("上传失败|mktemp: ")) << toasts.back().toStdString();
}

TEST_F(FolderTransferTest, TheRemoteCommandsQuoteEveryPath) {
    // What the host's shell is given for a name made to break out of quotes.
    EXPECT_EQ(FolderTransfer::remotePackCommand("/tmp/tmp.$(x)", "/srv/a'b", "-x; rm -rf ~"),
              "tar -czf '/tmp/tmp.$(x)' -C '/srv/a'\\''b' -- '-x; rm -rf ~'");
    EXPECT_EQ(FolderTransfer::remoteUnpackCommand("/t/.tolvex-upload-1", "/srv/$(x)"),
              "tar -xzf '/t/.tolvex-upload-1' -C '/srv/$(x)'; s=$?; rm -f -- '/t/.tolvex-upload-1'; exit $s");
}

namespace {

// What a streamed archive can get wrong: names the shell and tar treat
// specially, empty folders at two depths, links (one dangling), and a file
// far larger than the reads kept ahead, so it arrives over many steps while
// the other side is still packing.
void makeStreamTree(const QString &top) {
    ASSERT_TRUE(writeBytes(QDir(top).filePath("big/blob.bin"), randomBytes(8 << 20, 7)));
    ASSERT_TRUE(writeBytes(QDir(top).filePath("文件 名/--help"), "dash"));
    ASSERT_TRUE(writeBytes(QDir(top).filePath("$(touch pwned) 'q'"), "shell"));
    ASSERT_TRUE(writeBytes(QDir(top).filePath(" lead and trail "), "spaces"));
    ASSERT_TRUE(writeBytes(QDir(top).filePath("new\nline"), "nl"));
    ASSERT_TRUE(QDir().mkpath(QDir(top).filePath("empty/inner-empty")));
    ASSERT_TRUE(QDir().mkpath(QDir(top).filePath("also-empty")));
    ASSERT_EQ(::symlink("big/blob.bin", QFile::encodeName(QDir(top).filePath("to-blob")).constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(QDir(top).filePath("dangling")).constData()), 0);
}

// Files of this process may grow to `bytes` and no further (a full disk, as
// a write sees it: EFBIG) while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &_saved);
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{bytes, _saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _oldHandler);
    }

private:
    rlimit _saved{};
    void (*_oldHandler)(int) = nullptr;
};

QStringList entriesOf(const QString &dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST_F(FolderTransferTest, AStreamedFolderArrivesByteForByteBothWays) {
    NEED_SFTP(m, sshd, "folders");
    const QString top = QDir(localDir.path()).filePath("stream");
    makeStreamTree(top);
    if (HasFatalFailure()) {
        return;
    }
    const auto up = await(FolderTransfer::upload(m, top, remoteDir()));
    ASSERT_TRUE(up);
    ASSERT_EQ(*up, FolderTransfer::Outcome::Done) << ::testing::PrintToString(toasts);
    EXPECT_EQ(treeOf(remoteFile("stream")), treeOf(top));
    EXPECT_EQ(entriesOf(remote.path()), QStringList{"stream"}); // no archive or ".tmp" left

    QTemporaryDir downloads;
    transferQueue().clear();
    toasts.clear();
    const auto down = await(FolderTransfer::download(m, QFile::encodeName(remoteFile("stream")), downloads.path()));
    ASSERT_TRUE(down);
    ASSERT_EQ(*down, FolderTransfer::Outcome::Done) << ::testing::PrintToString(toasts);
    // A control character in a name becomes "_", as in a file download's name.
    const auto arrived = withRenamed(treeOf(top), "new\nline", "new_line");
    EXPECT_EQ(treeOf(QDir(downloads.path()).filePath("stream")), arrived);
    EXPECT_EQ(entriesOf(downloads.path()), QStringList{"stream"}); // the hidden unpacking folder is gone
    ASSERT_EQ(transferQueue().size(), 1u);
    const auto task = transferQueue().at(0);
    EXPECT_EQ(task->status(), FileManager::Done);
    EXPECT_EQ(task->transferred(), task->fileSize());
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(task->remotePath())));

    // Into a folder that already holds part of the tree: merged, files replaced.
    ASSERT_TRUE(writeBytes(QDir(downloads.path()).filePath("stream/文件 名/--help"), "old"));
    ASSERT_TRUE(writeBytes(QDir(downloads.path()).filePath("stream/mine"), "kept"));
    transferQueue().clear();
    const auto again = await(FolderTransfer::download(m, QFile::encodeName(remoteFile("stream")), downloads.path()));
    ASSERT_TRUE(again);
    ASSERT_EQ(*again, FolderTransfer::Outcome::Done) << ::testing::PrintToString(toasts);
    auto expected = arrived;
    expected["mine"] = treeOf(QDir(downloads.path()).filePath("stream"))["mine"];
    EXPECT_EQ(treeOf(QDir(downloads.path()).filePath("stream")), expected);
    EXPECT_EQ(readBytes(QDir(downloads.path()).filePath("stream/mine")), "kept");
}

TEST_F(FolderTransferTest, AFullDiskMidStreamFailsWithTheTextAndLeavesNothingClaimedDone) {
    NEED_SFTP(m, sshd, "folders");
    const QString top = QDir(localDir.path()).filePath("full");
    ASSERT_TRUE(writeBytes(QDir(top).filePath("a.txt"), "first"));
    ASSERT_TRUE(writeBytes(QDir(top).filePath("b.bin"), randomBytes(8 << 20, 3)));
    ASSERT_TRUE(writeBytes(remoteFile("full/a.txt"), "first"));
    ASSERT_TRUE(writeBytes(remoteFile("full/b.bin"), randomBytes(8 << 20, 3)));
    giveToTestUser(remoteFile("full"));
    QTemporaryDir downloads;
    {
        // The local archive can grow to 1 MiB only: packing (up) and receiving
        // (down) both stop part way through.
        FileSizeLimit full(1 << 20);
        const auto up = await(FolderTransfer::upload(m, top, remoteDir()));
        ASSERT_TRUE(up);
        EXPECT_EQ(*up, FolderTransfer::Outcome::Failed);
        ASSERT_FALSE(toasts.empty());
        EXPECT_TRUE(toasts.back().startsWith("上传失败|")) << toasts.back().toStdString();
        EXPECT_TRUE(toasts.back().contains("File too large")) << toasts.back().toStdString();
        EXPECT_TRUE(transferQueue().empty());
        EXPECT_EQ(entriesOf(remote.path()), QStringList{"full"}); // no archive, ".tmp" or folder of it

        toasts.clear();
        const auto down = await(FolderTransfer::download(m, QFile::encodeName(remoteFile("full")), downloads.path()));
        ASSERT_TRUE(down);
        EXPECT_EQ(*down, FolderTransfer::Outcome::Failed);
        ASSERT_FALSE(toasts.empty());
        EXPECT_TRUE(toasts.back().startsWith("下载失败|")) << toasts.back().toStdString();
        EXPECT_TRUE(toasts.back().contains("File too large")) << toasts.back().toStdString();
    }
    EXPECT_TRUE(entriesOf(downloads.path()).isEmpty()) << entriesOf(downloads.path()).join(',').toStdString();
    ASSERT_EQ(transferQueue().size(), 1u);
    const auto task = transferQueue().at(0);
    EXPECT_NE(task->status(), FileManager::Done);
    EXPECT_FALSE(task->error().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(task->remotePath())));
}
