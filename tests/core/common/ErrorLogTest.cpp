#include "GuardedApplication.h"
#include "core/common/util/ErrorLog.h"
#include "core/common/util/Task.h"
#include "support/TempHome.h"

#include <QCoroTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace tolvex;

namespace {

QString readLog() {
    QFile f(errorLogPath());
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

QCoro::Task<> failingLater(bool *reached) {
    QTimer timer;
    timer.start(10);
    co_await timer;
    *reached = true;
    throw std::runtime_error("boom from a task");
}

} // namespace

TEST(ErrorLog, EntryIsTimeLineMessageAndBlankLine) {
    test::TempHome home;
    logErrorToFile("first\nsecond");
    logErrorToFile("third");
    const QString log = readLog();
    static const QRegularExpression entry(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?\nfirst\nsecond\n\n)"
                                          R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?\nthird\n\n$)");
    EXPECT_TRUE(entry.match(log).hasMatch()) << log.toStdString();
    EXPECT_TRUE(errorLogPath().endsWith("/Documents/TolvexPro/error_logs.log"));
}

TEST(ErrorLog, ErrorEscapingADetachedTaskIsLoggedAndTheLoopGoesOn) {
    test::TempHome home;
    bool reached = false;
    startDetached(failingLater(&reached));
    EXPECT_FALSE(reached) << "the task suspended and the caller went on";

    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(readLog().contains("boom from a task")); }, 30000));
    EXPECT_TRUE(reached);
    const QString log = readLog();
    EXPECT_TRUE(log.contains("Uncaught runtime error:\nboom from a task\n")) << log.toStdString();

    // The event loop still runs after the failure.
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(ticked); }, 30000));
}

TEST(ErrorLog, ErrorThrownInAnEventHandlerIsLoggedAndTheApplicationKeepsRunning) {
    test::TempHome home;
    QPushButton button("go");
    button.resize(80, 30);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        throw std::runtime_error("handler failed");
    });
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(readLog().count("Uncaught runtime error:\nhandler failed\n"), 2);
}

// The toolkit's own critical messages reach the error log; its warnings and
// debug output do not, and the handler that was there still sees them all.
TEST(ErrorLog, TheToolkitHookLogsCriticalMessagesOnly) {
    test::TempHome home;
    static QStringList seenBefore;
    seenBefore.clear();
    const QtMessageHandler original =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) { seenBefore << msg; });
    installToolkitErrorHook();
    qWarning("a toolkit warning");
    qDebug("a toolkit note");
    qCritical("QPixmap::scaled: Pixmap is a null pixmap");
    qInstallMessageHandler(original);

    const QString log = readLog();
    EXPECT_EQ(log.count("Toolkit error hook:\n"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("Toolkit error hook:\nQPixmap::scaled: Pixmap is a null pixmap\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("a toolkit warning"));
    EXPECT_FALSE(log.contains("a toolkit note"));
    EXPECT_TRUE(seenBefore.contains("a toolkit warning"));
    EXPECT_TRUE(seenBefore.contains("QPixmap::scaled: Pixmap is a null pixmap"));
}
