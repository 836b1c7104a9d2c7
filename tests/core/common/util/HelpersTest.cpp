#include "core/common/registry/Registry.h"
#include "core/common/util/ColorUtil.h"
#include "core/common/util/DateFormat.h"
#include "core/common/util/FileUtil.h"
#include "core/common/util/Toast.h"
#include "core/common/util/UrlUtil.h"
#include "support/ConsoleCapture.h"
#include "support/TempHome.h"
#include "support/ToastRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvex {
namespace {

TEST(SanitizeWindowsFileNameTest, Table) {
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"a<b>c", "a_b_c"},
        {"x??*y", "x_y"},
        {"12:30:00.log", "12-30-00.log"},
        {"plain.txt", "plain.txt"},
        {"report \"final\"|v2.txt", "report _final_v2.txt"},
        {"tab\there\x01.txt", "tab_here_.txt"},
        {"/var/log/app:1?.log", "/var/log/app-1_.log"},
        {"./a:b", "a-b"},
        {"dir//sub/../x<y", "dir/x_y"},
        {"/var/lo?g/", "/var/lo?g"}, // a folder path is only normalised
        {"C:\\tmp\\", "C:\\tmp\\"},  // ends with a backslash: kept
        {"a\\b:c", "a_b-c"},         // backslash inside the last part on POSIX
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sanitizeWindowsFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

// One name, never a path: its slashes are characters to clean, and what only
// names a folder is refused.
TEST(SanitizeWindowsFileNamePartTest, Table) {
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"12:30:00.log", "12-30-00.log"},
        {"a<b>c", "a_b_c"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"x\\y/", "x_y_"},
        {"esc\x1b[2J\x07.txt", "esc_[2J_.txt"},
        {"plain.txt", "plain.txt"},
        {".", ""},
        {"..", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sanitizeWindowsFileNamePart(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(AdjustColorBrightnessTest, ScalesLightnessAndClamps) {
    EXPECT_EQ(adjustColorBrightness(Qt::white, 1.8).rgba(), QColor(Qt::white).rgba());
    const QColor black = adjustColorBrightness(QColor(200, 100, 50, 77), 0);
    EXPECT_EQ(black.rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(black.alpha(), 77);
    const QColor base = QColor::fromHslF(0.6f, 0.5f, 0.4f, 0.8f);
    const QColor darker = adjustColorBrightness(base, 0.5);
    EXPECT_NEAR(darker.hslHueF(), base.hslHueF(), 0.01);
    EXPECT_NEAR(darker.hslSaturationF(), base.hslSaturationF(), 0.01);
    EXPECT_NEAR(darker.lightnessF(), 0.2, 0.01);
    EXPECT_NEAR(darker.alphaF(), 0.8, 0.01);
    EXPECT_NEAR(adjustColorBrightness(base, 1.5).lightnessF(), 0.6, 0.01);
}

TEST(FormatDateTest, StandardPatterns) {
    const QDateTime t(QDate(2024, 5, 1), QTime(13, 45, 10, 123));
    EXPECT_EQ(formatDate(t), "2024-05-01 13:45:10");
    EXPECT_EQ(formatDate(t, "yyyyMMddHHmmss"), "20240501134510");
    EXPECT_EQ(formatDate(t, "yyyy-MM-dd'T'HH:mm:ss.SSS"), "2024-05-01T13:45:10.123");
    EXPECT_EQ(formatDate(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), "h:mm a"), "3:04 上午");
    EXPECT_EQ(formatDate(t, "yyyy-MM-ddTHH"), ""); // T is no pattern letter
    EXPECT_EQ(formatDate(t, "yyyy 'open"), "");
    EXPECT_EQ(formatDate(t, "'It''s' yyyy"), "It's 2024");
    EXPECT_EQ(getCurrentTimeStr().size(), 19);
    EXPECT_EQ(getCurrentFormattedDate().size(), 14);
}

TEST(OpenUrlTest, OnlyWebUrlsAreOpened) {
    for (const char *url :
         {"file:///etc/passwd", "javascript:alert(1)", "ms-settings:", "smb://host/share", "/tmp/x", "", "http://"}) {
        EXPECT_FALSE(isWebUrl(url)) << url;
        try {
            openUrl(url);
            ADD_FAILURE() << "opened " << url;
        } catch (const UrlOpenError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), "无法打开 URL: " + QString::fromUtf8(url));
        }
    }
    for (const char *url : {"https://tolvexpro.example/notice?id=1", "HTTP://a.example"}) {
        EXPECT_TRUE(isWebUrl(url)) << url;
    }
}

TEST(OpenUrlTest, OnlyWebUrlsReachTheOpener) {
    QList<QUrl> opened;
    const UrlOpener recorder = [&](const QUrl &u) {
        opened << u;
        return true;
    };
    for (const char *url : {"file:///etc/passwd", "javascript:alert(1)", "ms-settings:", "vscode://x/y"}) {
        EXPECT_THROW(openUrl(url, recorder), UrlOpenError) << url;
    }
    EXPECT_TRUE(opened.isEmpty());
    openUrl(" https://a.example/x?y=1 ", recorder);
    openUrl("http://b.example", recorder);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl("https://a.example/x?y=1"));
    EXPECT_EQ(opened[1], QUrl("http://b.example"));
    // The opener's refusal is the caller's error too.
    EXPECT_THROW(openUrl("https://a.example", [](const QUrl &) { return false; }), UrlOpenError);
}

TEST(FileHelpersTest, CopyAndCreateFolders) {
    QTemporaryDir dir;
    const QString source = dir.filePath("a.txt");
    const QString target = dir.filePath("deep/er/b.txt");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("one");
    }
    ensureDirectoryExists(dir.filePath("deep/er"));
    EXPECT_TRUE(QDir(dir.filePath("deep/er")).exists());
    ensureDirectoryExists(dir.filePath("deep/er")); // exists: fine
    copyFile(source, target);
    copyFile(dir.filePath("missing"), dir.filePath("never")); // printed, not thrown
    EXPECT_FALSE(QFile::exists(dir.filePath("never")));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("two");
    }
    copyFile(source, target); // replaces the earlier copy
    QFile copied(target);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "two");
    // A folder under a file cannot be made: the failure reaches the caller.
    EXPECT_THROW(ensureDirectoryExists(source + "/sub"), std::runtime_error);
}

TEST(ToastTest, DefaultDisplayTimeIsTwoSeconds) {
    std::vector<ToastMessage> shown;
    test::ToastRecorder::install([&](const ToastMessage &m) { shown.push_back(m); });
    showToastFlat("t", "x", ToastKind::warning);
    showToastFlat("t2", "y", ToastKind::success, 500);
    Registry::remove<ToastPresenter>();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].displayMs, 2000);
    EXPECT_EQ(shown[0].kind, ToastKind::warning);
    EXPECT_EQ(shown[1].displayMs, 500);
}

// Toasts reach the presenter registered now; with none they go to the console.
TEST(ToastTest, GoToTheRegisteredPresenterElseToTheConsole) {
    test::ConsoleCapture console;
    showToastFlat("before", "none", ToastKind::info);
    std::vector<QString> shown;
    test::ToastRecorder::install([&](const ToastMessage &m) { shown.push_back(m.title); });
    showToastFlat("during", "one", ToastKind::info);
    Registry::remove<ToastPresenter>();
    showToastFlat("after", "gone", ToastKind::info);
    EXPECT_EQ(shown, std::vector<QString>{"during"});
    EXPECT_EQ(console.lines(), (QStringList{"toast: before none", "toast: after gone"}));
}

} // namespace
} // namespace tolvex
