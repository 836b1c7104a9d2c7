// The file manager's rows: categories, order, dates, names as bytes, and the
// permission bits the dialog writes back.
#include "core/model/sftp/FileItem.h"
#include "core/model/sftp/FileListing.h"
#include "core/model/sftp/PermissionBits.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tolvex {
namespace {

FileItem entry(const QByteArray &name, bool folder) {
    FileItem f;
    f.name = name;
    f.type = folder ? QStringLiteral("folder") : FileListing::fileType(name);
    return f;
}

std::vector<QByteArray> namesOf(const std::vector<FileItem> &items) {
    std::vector<QByteArray> out;
    for (const auto &i : items) {
        out.push_back(i.name);
    }
    return out;
}

TEST(FileListingTest, CategoryComesFromTheLastExtensionInAnyCase) {
    const std::vector<std::pair<QByteArray, const char *>> cases{
        {"archive.TAR.GZ", "zip"}, {".profile", "unknown"}, {".bashrc", "unknown"},
        {"notes.txt", "text"},     {"README", "unknown"},   {"trailing.", "unknown"},
        {"a.DocX", "word"},        {"b.ods", "excel"},      {"c.pptx", "powerpoint"},
        {"d.pdf", "pdf"},          {"e.JPEG", "image"},     {"f.webm", "video"},
        {"g.m4a", "audio"},        {"h.yml", "code"},       {"i.jar", "code"},
        {"j.apk", "system"},       {"k.md", "text"},        {"l.txt.bak", "unknown"},
        {".config.json", "code"},  {"\xff\xfe.pdf", "pdf"}, // a name that is not UTF-8 keeps its extension
    };
    for (const auto &[name, type] : cases) {
        EXPECT_EQ(FileListing::fileType(name), QString::fromLatin1(type)) << name.toStdString();
    }
}

TEST(FileListingTest, OrderIsDotEntriesDotFoldersFoldersFilesDotFilesWhateverTheInput) {
    struct Case {
        std::vector<std::pair<QByteArray, bool>> entries; // name, folder
        std::vector<QByteArray> expected;
    };
    const std::vector<Case> cases{
        // The folder .git and src with the files b, A, z.txt and .bashrc.
        {{{"b", false},
          {"..", true},
          {".git", true},
          {"z.txt", false},
          {"A", false},
          {".", true},
          {"src", true},
          {".bashrc", false}},
         {".", "..", ".git", "src", "A", "b", "z.txt", ".bashrc"}},
        // Dot names sort without their dot; upper case before lower; bytes
        // that are not UTF-8 after ASCII; a backslash is a plain character.
        {{{".zeta", true},
          {".Alpha", true},
          {"beta", true},
          {"Beta", true},
          {"\xff\x01", false},
          {"a\\b", false},
          {"a", false},
          {".b", false},
          {".A", false},
          {"a b", false}},
         {".Alpha", ".zeta", "Beta", "beta", "a", "a b", "a\\b", "\xff\x01", ".A", ".b"}},
        // A folder and files of one name.
        {{{"x", false}, {"x", true}, {"..", true}, {"w", false}}, {"..", "x", "w", "x"}},
    };
    std::mt19937 shuffle(7);
    for (const Case &c : cases) {
        std::vector<FileItem> items;
        for (const auto &[name, folder] : c.entries) {
            items.push_back(entry(name, folder));
        }
        for (int round = 0; round < 6; ++round) {
            std::shuffle(items.begin(), items.end(), shuffle);
            FileListing::sort(items);
            EXPECT_EQ(namesOf(items), c.expected) << "round " << round;
        }
    }
}

TEST(FileListingTest, DatesAreLocalDays) {
    EXPECT_EQ(FileListing::formatDate(0), "1970-01-01"); // 08:00 in Shanghai
    EXPECT_EQ(FileListing::formatDate(QDateTime(QDate(2024, 3, 5), QTime(23, 59)).toSecsSinceEpoch()), "2024-03-05");
    EXPECT_EQ(FileListing::formatDate(QDateTime(QDate(2024, 12, 31), QTime(0, 0)).toSecsSinceEpoch()), "2024-12-31");
}

// Bytes that are no UTF-8 show as U+FFFD; control characters, which a
// remote name may hold, as their escapes.
TEST(FileListingTest, NamesAreShownDecodedWithControlCharactersEscaped) {
    const std::vector<std::pair<QByteArray, QString>> cases{
        {"plain.txt", QStringLiteral("plain.txt")},
        {"中文.log", QStringLiteral("中文.log")},
        {"\xff\xfe-latin1", QStringLiteral("\uFFFD\uFFFD-latin1")},
        {"two\nlines", QStringLiteral("two\\nlines")},
        {"cr\rtab\t", QStringLiteral("cr\\rtab\\t")},
        {QByteArray("nul\0bell\x07" "del\x7f", 13), QStringLiteral("nul\\x00bell\\x07del\\x7f")},
        {"c1\xc2\x85next", QStringLiteral("c1\\x85next")},
        {"back\\slash", QStringLiteral("back\\slash")},
    };
    for (const auto &[bytes, text] : cases) {
        FileItem f;
        f.name = bytes;
        EXPECT_EQ(f.displayName(), text) << bytes.toStdString();
        EXPECT_EQ(f.name, bytes); // the bytes stay as listed
    }
}

TEST(PermissionBitsTest, TypeNamesOctalTextAndTheSpecialBitsKept) {
    const std::vector<std::pair<std::uint32_t, const char *>> types{
        {0100644, "普通文件"}, {040755, "目录"},    {0120777, "符号链接"}, {060660, "块设备"}, {020620, "字符设备"},
        {010644, "管道"},      {0140755, "套接字"}, {0160000, "未知"},     {0644, "未知"},     {0170644, "未知"},
    };
    for (const auto &[mode, name] : types) {
        EXPECT_EQ(PermissionBits::typeName(mode), QString::fromUtf8(name)) << std::oct << mode;
    }
    EXPECT_EQ(PermissionBits::octalText(0100644), "644");
    EXPECT_EQ(PermissionBits::octalText(04755), "755");
    EXPECT_EQ(PermissionBits::octalText(0), "000");
    EXPECT_EQ(PermissionBits::octalText(07), "007");

    struct Case {
        std::optional<std::uint32_t> old;
        std::uint32_t chosen, expected;
    };
    const std::vector<Case> cases{
        {0104755, 0750, 04750},     // setuid kept
        {042775, 0755, 02755},      // setgid of a directory kept
        {041777, 0700, 01700},      // sticky kept
        {0107777, 0, 07000},        // all three, nothing else
        {0100644, 0600, 0600},      // none to keep
        {std::nullopt, 0644, 0644}, // mode unknown
        {0100644, 01777, 0777},     // only nine bits are chosen
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PermissionBits::applied(c.old, c.chosen), c.expected)
            << std::oct << c.old.value_or(0) << " " << c.chosen;
    }
}

} // namespace
} // namespace tolvex
