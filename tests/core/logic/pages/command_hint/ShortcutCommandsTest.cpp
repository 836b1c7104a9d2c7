/*
 * Pins down the built-in command table: its size, its order, the duplicates it is meant to hold
 * and its agreement with the TSV file. All tests read the same list through one reference, and
 * rows are named by position because a command alone doesn't identify a row.
 */
#include "core/logic/pages/command_hint/ShortcutCommands.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace tolvex {
namespace {

const QList<ShortcutCommandPtr> &rows() { return ShortcutCommands::defaultShortcutCommands(); }

TEST(ShortcutCommandsTest, HasEveryRowInOrder) {
    // A wrong size ends the test before the first and last rows are read. Adding or removing a row
    // means changing this number and the indices below.
    ASSERT_EQ(rows().size(), 909);
    EXPECT_EQ(rows().front()->command, "apk install");
    EXPECT_EQ(rows().back()->command, "znew");
    for (const auto &row : rows()) {
        EXPECT_EQ(row->type, CommandType::builtIn);
        // Rows must start without usage. A test that updates a row has to reset it, or this check
        // depends on the order of the tests.
        EXPECT_FALSE(row->usageCount);
        EXPECT_FALSE(row->lastUsedTime);
        EXPECT_GE(row->command.size(), 1);
        EXPECT_LE(row->command.size(), 52) << row->command.toStdString();
        EXPECT_FALSE(row->description.trimmed().isEmpty()) << row->command.toStdString();
    }
    // Comparing addresses shows that a second call returns the same list and not an equal copy.
    EXPECT_EQ(&rows(), &ShortcutCommands::defaultShortcutCommands()); // built once
}

TEST(ShortcutCommandsTest, SampleRowsSitAtTheirIndices) {
    struct Sample {
        int row;
        const char *command;
        const char *description;
    };
    // "cat" and "exit" are each listed at both of their positions, so a swap of the two
    // descriptions would be noticed.
    const Sample samples[] = {
        {0, "apk install", "在Alpine Linux中安装软件包"},
        {34, "cat", "连接多个文件并打印到标准输出"},
        {160, "cat", "查看文件内容"},
        {41, "cd..", "返回上级目录"},
        {149, "date -d \"1 day ago\" +%Y-%m-%d", "输出昨天的日期"},
        {162, "dig @<服务器地址>", "指定进行域名解析的域名服务器"},
        {184, "dmesg | head", "查看系统启动信息的开头部分"},
        {240, "exit", "退出当前的shell"},
        {619, "exit", "停止script记录"},
        {294, "!n", "执行第n条历史命令"},
        {604, "C-a c", "创建一个新的运行shell的窗口并切换到该窗口"},
        {700, "sshpass", "免交互 SSH 登录工具"},
        {908, "znew", "将.Z压缩包重新转化为.gz压缩包"},
    };
    for (const Sample &s : samples) {
        EXPECT_EQ(rows().at(s.row)->command, QString::fromUtf8(s.command)) << s.row;
        EXPECT_EQ(rows().at(s.row)->description, QString::fromUtf8(s.description)) << s.row;
    }
}

TEST(ShortcutCommandsTest, NineCommandsOccurTwiceWithDifferentDescriptions) {
    QMap<QString, QStringList> descriptions;
    for (const auto &row : rows()) {
        descriptions[row->command] << row->description;
    }
    // Nine commands with two rows each and 891 with one make 909 rows, hence 900 distinct keys.
    EXPECT_EQ(descriptions.size(), 900);
    QSet<QString> twice;
    for (auto it = descriptions.begin(); it != descriptions.end(); ++it) {
        if (it->size() > 1) {
            EXPECT_EQ(it->size(), 2) << it.key().toStdString();
            EXPECT_NE(it->at(0), it->at(1)) << it.key().toStdString();
            twice.insert(it.key());
        }
    }
    EXPECT_EQ(twice, (QSet<QString>{"cat", "mkdir", "gcc", "su", "echo", "exit", "fdisk -l", "mount", "scp"}));
}

// The compiled table is generated from the TSV in the repository; a stale
// generation shows here.
TEST(ShortcutCommandsTest, CompiledTableMatchesTheDataFile) {
    const QByteArray source = qgetenv("TOLVEX_SOURCE_DIR");
    // Without the source directory there is no file to compare with, so the test is skipped and
    // doesn't fail.
    if (source.isEmpty()) {
        GTEST_SKIP() << "TOLVEX_SOURCE_DIR not set";
    }
    QFile file(QString::fromUtf8(source) + "/src/core/logic/pages/command_hint/ShortcutCommands.tsv");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Skipping empty parts drops the piece after a final line break, which would otherwise count
    // as one more row.
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Equal sizes keep the row index in the loop within the table.
    ASSERT_EQ(lines.size(), rows().size());
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], rows()[i]->command + '\t' + rows()[i]->description) << i;
    }
}

} // namespace
} // namespace tolvex
