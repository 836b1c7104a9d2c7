#include "core/common/util/OwnerOnly.h"
#include "support/OwnerOnlyTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

namespace tolvex {
namespace {

unsigned modeOf(const QString &path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

TEST(OwnerOnlyTest, FoldersAreMadeAndTightenedOwnerOnly) {
    struct Case {
        const char *name;
        int before; // mode of an existing "x", -1: none
        ExistingFolder existing;
        unsigned after;
        bool created;
    };
    const Case cases[] = {
        {"missing", -1, ExistingFolder::Tighten, 0700, true},
        {"ours, left open", 0755, ExistingFolder::Tighten, 0700, false},
        {"ours, group only", 0750, ExistingFolder::Tighten, 0700, false},
        {"the caller's", 0755, ExistingFolder::Keep, 0755, false},
        {"already closed", 0700, ExistingFolder::Tighten, 0700, false},
    };
    for (const Case &c : cases) {
        QTemporaryDir tmp;
        const QString x = QDir(tmp.path()).filePath("x");
        if (c.before >= 0) {
            ASSERT_EQ(::mkdir(QFile::encodeName(x).constData(), 0700), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(x).constData(), mode_t(c.before)), 0);
        }
        EXPECT_EQ(makeOwnerOnlyFolder(x, c.existing), c.created) << c.name;
        EXPECT_EQ(modeOf(x), c.after) << c.name;
    }
}

TEST(OwnerOnlyTest, EveryMissingParentIsOwnerOnlyAndAFileInTheWayIsAnError) {
    QTemporaryDir tmp;
    const QString deep = QDir(tmp.path()).filePath("a/b/c");
    EXPECT_TRUE(makeOwnerOnlyFolder(deep));
    const test::TreeModes modes = test::treeModes(QDir(tmp.path()).filePath("a"));
    EXPECT_EQ(modes.listing, (QStringList{"/ 0700", "b/ 0700", "b/c/ 0700"}));

    QFile in(QDir(tmp.path()).filePath("file"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.close();
    EXPECT_THROW(makeOwnerOnlyFolder(in.fileName()), std::runtime_error);
    EXPECT_THROW(makeOwnerOnlyFolder(in.fileName() + "/below"), std::runtime_error);
}

TEST(OwnerOnlyTest, AnOpenFileIsClosedToOthersAndNeverWidened) {
    const struct {
        unsigned before, after;
    } cases[] = {{0644, 0600}, {0666, 0600}, {0640, 0600}, {0600, 0600}, {0400, 0400}, {0755, 0700}};
    for (const auto &c : cases) {
        QTemporaryDir tmp;
        const QString path = QDir(tmp.path()).filePath("f");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.before)), 0);
        EXPECT_TRUE(keepToOwner(f));
        EXPECT_EQ(modeOf(path), c.after) << std::oct << c.before;
    }
}

} // namespace
} // namespace tolvex
