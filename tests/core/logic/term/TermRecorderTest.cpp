#include "core/logic/term/TermRecorder.h"
#include "support/RunTask.h"
#include "support/TempHome.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tolvex;

namespace {
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(TermRecorder, MarkerLinesMatchTheGoldenFile) {
    QTemporaryDir dir;
    TermRecorder r(QStringLiteral("20260101120000-10.0.0.1"), dir.filePath("TermLogs"));
    r.write("dropped before start");
    tolvex::test::runTask(r.start());
    for (const char *chunk : {"plain line\r\n", "\x1b[H\x1b[2Jhidden text", "next\n",
                              "\x1b"
                              "c",
                              "\x1b[12;1Hx", "中文 \x1b[31mred\x1b[0m\n"}) {
        r.write(QString::fromUtf8(chunk));
    }
    tolvex::test::runTask(r.stop());
    r.write("dropped after stop");
    EXPECT_FALSE(r.isOpen());
    const QString golden = qEnvironmentVariable("TOLVEX_SOURCE_DIR") + "/tests/core/logic/term/golden/markers.log";
    const QByteArray expected = readAll(golden);
    ASSERT_FALSE(expected.isEmpty()) << golden.toStdString();
    EXPECT_EQ(readAll(r.filePath()), expected);
}

TEST(TermRecorder, NamesStayInTheFolderAndASecondRecordingAppends) {
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(TermRecorder::recordingName(t, "192.168.1.2"), "20260304050607-192.168.1.2");
    EXPECT_EQ(TermRecorder::recordingName(t, "../../etc/x"), "20260304050607-.._.._etc_x");
    EXPECT_EQ(TermRecorder::recordingName(t, "fe80::1"), "20260304050607-fe80__1");

    tolvex::test::TempHome home;
    const QString name = TermRecorder::recordingName(t, "h");
    for (const char *text : {"one\n", "two\n"}) {
        TermRecorder r(name);
        tolvex::test::runTask(r.start());
        r.write(text);
        tolvex::test::runTask(r.stop());
    }
    const QString path = QDir(home.documents()).filePath("TolvexPro/TermLogs/" + name + ".log");
    EXPECT_EQ(readAll(path), "one\ntwo\n");

    TermRecorder blocked(name, QDir(home.path()).filePath("file-not-folder"));
    QFile(QDir(home.path()).filePath("file-not-folder")).open(QIODevice::WriteOnly);
    EXPECT_ANY_THROW(tolvex::test::runTask(blocked.start()));
    EXPECT_FALSE(blocked.isOpen());
}
