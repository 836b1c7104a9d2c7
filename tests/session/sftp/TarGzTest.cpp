#include "session/sftp/TarGz.h"
#include "session/sftp/SftpSessionFixture.h"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

using namespace tolvex;
using namespace tolvex::test;

namespace {

void setMode(const QString &path, mode_t mode) { ::chmod(QFile::encodeName(path).constData(), mode); }

// A hand-made archive: each entry a name, a type and its data or link target.
struct RawEntry {
    QByteArray name;
    mode_t type;
    QByteArray data; // a file's bytes, a link's target
    bool hardlink = false;
};

void writeRawArchive(const QString &path, const std::vector<RawEntry> &entries) {
    archive *a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const RawEntry &r : entries) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, r.name.constData());
        archive_entry_set_perm(e, 0644);
        if (r.hardlink) {
            archive_entry_set_hardlink(e, r.data.constData());
            archive_entry_set_size(e, 0);
        } else {
            archive_entry_set_filetype(e, r.type);
            if (r.type == AE_IFLNK) {
                archive_entry_set_symlink(e, r.data.constData());
            }
            archive_entry_set_size(e, r.type == AE_IFREG ? r.data.size() : 0);
        }
        ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        if (!r.hardlink && r.type == AE_IFREG && !r.data.isEmpty()) {
            archive_write_data(a, r.data.constData(), static_cast<size_t>(r.data.size()));
        }
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

} // namespace

TEST(TarGz, AFolderComesBackTheSameWithItsModesLinksAndAwkwardNames) {
    QTemporaryDir src, out, scratch;
    const QString top = QDir(src.path()).filePath("project");
    struct File {
        const char *path;
        QByteArray bytes;
        mode_t mode;
    };
    const File files[] = {
        {"a.txt", "alpha\n", 0644},
        {"bin/run.sh", "#!/bin/sh\necho hi\n", 0755},
        {"deep/er/still/secret", QByteArray(300000, 'x') + "end", 0600},
        {"with space and 'quotes' \"too\"", "q", 0644},
        {"-leading-dash", "dash", 0644},
        {"empty-file", "", 0644},
    };
    for (const File &f : files) {
        ASSERT_TRUE(writeBytes(QDir(top).filePath(f.path), f.bytes));
        setMode(QDir(top).filePath(f.path), f.mode);
    }
    ASSERT_TRUE(QDir().mkpath(QDir(top).filePath("empty-folder")));
    ASSERT_TRUE(QFile::link("a.txt", QDir(top).filePath("link-to-a")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(top).filePath("pipe")).constData(), 0644), 0);

    const QString archive = QDir(scratch.path()).filePath("p.tar.gz");
    const QStringList skipped = TarGz::pack(top, archive);
    EXPECT_EQ(skipped, QStringList{"project/pipe"});

    // Unpacking over an older copy replaces its files.
    ASSERT_TRUE(writeBytes(QDir(out.path()).filePath("project/a.txt"), "stale contents, longer than the new"));
    const TarGz::Extracted got = TarGz::extract(archive, out.path());
    EXPECT_TRUE(got.refused.isEmpty()) << got.refused.join("; ").toStdString();

    auto expected = treeOf(top);
    expected.erase("pipe");
    // Unpacked names are Windows names, as a downloaded file's is.
    expected = withRenamed(expected, "with space and 'quotes' \"too\"", "with space and 'quotes' _too_");
    EXPECT_EQ(treeOf(QDir(out.path()).filePath("project")), expected);
}

// Only the last part of a name is cleaned, by the rule of a single download;
// folders keep theirs, and a link keeps its target.
TEST(TarGz, UnpackedNamesHaveTheirLastPartCleanedLikeADownload) {
    QTemporaryDir scratch, out;
    const std::vector<RawEntry> entries = {
        {"top/", AE_IFDIR, ""},
        {"top/a:b?.txt", AE_IFREG, "colon"},
        {"top/back\\slash.txt", AE_IFREG, "backslash"},
        {"top/tab\there|<>*\".log", AE_IFREG, "runs"},
        {"top/sub:dir/", AE_IFDIR, ""},
        {"top/sub:dir/x|y", AE_IFREG, "in a folder with a colon"},
        {"top/plain.txt", AE_IFREG, "plain"},
        {"top/link*", AE_IFLNK, "plain.txt"},
    };
    const QString archive = QDir(scratch.path()).filePath("names.tar.gz");
    writeRawArchive(archive, entries);
    const TarGz::Extracted got = TarGz::extract(archive, out.path());
    EXPECT_TRUE(got.refused.isEmpty()) << got.refused.join("; ").toStdString();
    auto sha = [](const char *bytes) {
        return "644 " + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    };
    auto tree = treeOf(QDir(out.path()).filePath("top"));
    for (auto &[name, desc] : tree) {
        if (desc.rfind("dir ", 0) == 0) {
            desc = "dir"; // the umask decides the folders' modes
        }
    }
    const std::map<std::string, std::string> expected = {
        {"a-b_.txt", sha("colon")},
        {"back_slash.txt", sha("backslash")},
        {"tab_here_.log", sha("runs")},
        {"sub:dir", "dir"},
        {"sub:dir/x_y", sha("in a folder with a colon")},
        {"plain.txt", sha("plain")},
        {"link_", "link plain.txt"},
    };
    EXPECT_EQ(tree, expected);
}

TEST(TarGz, AHostileArchiveWritesNothingOutsideTheTarget) {
    QTemporaryDir base, scratch;
    const QString target = QDir(base.path()).filePath("target");
    const QString outside = QDir(base.path()).filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(writeBytes(QDir(outside).filePath("victim"), "original"));
    const QByteArray abs = QFile::encodeName(QDir(outside).filePath("abs-written"));
    const QByteArray victim = QFile::encodeName(QDir(outside).filePath("victim"));

    const std::vector<RawEntry> entries = {
        {"ok/file.txt", AE_IFREG, "fine"},
        {"../escaped", AE_IFREG, "dotdot"},
        {"ok/../../escaped2", AE_IFREG, "dotdot inside"},
        {abs, AE_IFREG, "absolute"},
        {"out", AE_IFLNK, QFile::encodeName(outside)},
        {"out/through-link", AE_IFREG, "through a link"},
        {"out/victim", AE_IFREG, "overwritten through a link"},
        {"rel", AE_IFLNK, "../outside"},
        {"rel/victim", AE_IFREG, "overwritten through a relative link"},
        {"hard", AE_IFREG, victim, true},
        {"hard2", AE_IFREG, "../outside/victim", true},
        {"device", AE_IFCHR, ""},
        {"fifo", AE_IFIFO, ""},
        {"ok/after.txt", AE_IFREG, "still unpacked"},
    };
    const QString archive = QDir(scratch.path()).filePath("evil.tar.gz");
    writeRawArchive(archive, entries);

    const TarGz::Extracted got = TarGz::extract(archive, target);

    EXPECT_EQ(readBytes(QDir(target).filePath("ok/file.txt")), "fine");
    EXPECT_EQ(readBytes(QDir(target).filePath("ok/after.txt")), "still unpacked");
    EXPECT_FALSE(QFileInfo::exists(QDir(base.path()).filePath("escaped")));
    EXPECT_FALSE(QFileInfo::exists(QDir(base.path()).filePath("escaped2")));
    const std::map<std::string, std::string> untouched = {
        {"victim", "644 " + QCryptographicHash::hash("original", QCryptographicHash::Sha256).toHex().toStdString()}};
    auto seen = treeOf(outside);
    for (auto &[name, desc] : seen) {
        (void)name;
        desc = desc.substr(desc.find(' ') - 3); // the mode's last three digits: the umask may differ
    }
    EXPECT_EQ(seen, untouched);
    for (const char *name : {"../escaped", "ok/../../escaped2", "out/through-link", "out/victim", "rel/victim", "hard",
                             "hard2", "device", "fifo"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::any_of(got.refused.begin(), got.refused.end(), [&](const QString &r) {
            return r.startsWith(QString(name) + ": ");
        })) << got.refused.join("; ").toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(target).filePath("device")));
    EXPECT_FALSE(QFileInfo::exists(QDir(target).filePath("fifo")));
}

namespace {

// A file of random bytes written a block at a time, so the test's own
// memory stays small.
bool writeRandomFile(const QString &path, qint64 size, quint32 seed) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return false;
    }
    for (qint64 at = 0; at < size; at += 1 << 20) {
        const QByteArray block = randomBytes(std::min<qint64>(1 << 20, size - at), seed + static_cast<quint32>(at >> 20));
        if (f.write(block) != block.size()) {
            return false;
        }
    }
    return true;
}

// The most this process has held resident since the mark was reset.
long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

} // namespace

// What the host unpacks with: the system's tar, reading gzip members that
// hold stored and compressed pieces alike.
TEST(TarGz, AFolderPackedHereIsWhatTheSystemsTarUnpacks) {
    QTemporaryDir src, out, scratch;
    const QString top = QDir(src.path()).filePath("site data");
    ASSERT_TRUE(writeRandomFile(QDir(top).filePath("blob.bin"), 3 * 1024 * 1024 + 17, 8));
    QByteArray text;
    while (text.size() < 2 * 1024 * 1024) {
        text += "GET /index.html 200 " + QByteArray::number(text.size()) + "\n";
    }
    ASSERT_TRUE(writeBytes(QDir(top).filePath("logs/access.log"), text));
    ASSERT_TRUE(writeBytes(QDir(top).filePath("logs/empty"), ""));
    ASSERT_TRUE(writeBytes(QDir(top).filePath("-dash and space"), "x"));
    ASSERT_TRUE(QFile::link("logs/access.log", QDir(top).filePath("latest")));
    ASSERT_TRUE(QDir().mkpath(QDir(top).filePath("empty folder")));

    const QString archive = QDir(scratch.path()).filePath("site.tar.gz");
    ASSERT_TRUE(TarGz::pack(top, archive).isEmpty());
    QProcess tar;
    tar.start("tar", {"-xzf", archive, "-C", out.path()});
    ASSERT_TRUE(tar.waitForFinished(-1));
    EXPECT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
    EXPECT_EQ(treeOf(QDir(out.path()).filePath("site data")), treeOf(top));
    // Random data goes out as it is, the log compressed.
    EXPECT_LT(QFileInfo(archive).size(), 3 * 1024 * 1024 + 17 + text.size() / 2);
}

// Packing streams: a folder much larger than the bound is packed with no
// more than a few pieces of it in memory.
TEST(TarGz, AFolderLargerThanTheMemoryBoundPacksWithinIt) {
    constexpr qint64 kFolder = 96LL << 20;
    constexpr long kBoundKiB = 32 * 1024;
    QTemporaryDir src, scratch;
    const QString top = QDir(src.path()).filePath("big");
    ASSERT_TRUE(writeRandomFile(QDir(top).filePath("one.bin"), kFolder, 11));
    const QString archive = QDir(scratch.path()).filePath("big.tar.gz");
    resetPeakResident();
    const long before = peakResidentKiB();
    ASSERT_TRUE(TarGz::pack(top, archive).isEmpty());
    const long grew = peakResidentKiB() - before;
    EXPECT_LT(grew, kBoundKiB) << "resident memory grew by " << grew << " KiB";
    EXPECT_GT(QFileInfo(archive).size(), kFolder);
    const TarGz::Extracted got = TarGz::extract(archive, QDir(scratch.path()).filePath("out"));
    EXPECT_EQ(got.written, (QStringList{"big/", "big/one.bin"}));
    EXPECT_EQ(QFileInfo(QDir(scratch.path()).filePath("out/big/one.bin")).size(), kFolder);
}

TEST(TarGz, ADamagedArchiveFailsWithItsReason) {
    QTemporaryDir scratch;
    const QString archive = QDir(scratch.path()).filePath("bad.tar.gz");
    ASSERT_TRUE(writeBytes(archive, QByteArray::fromHex("1f8b0800") + "garbage that is not gzip"));
    try {
        TarGz::extract(archive, QDir(scratch.path()).filePath("out"));
        ADD_FAILURE() << "no error";
    } catch (const TarGz::Error &e) {
        EXPECT_NE(std::string(e.what()).find("bad.tar.gz"), std::string::npos) << e.what();
    }
}
