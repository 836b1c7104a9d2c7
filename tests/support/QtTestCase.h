#pragma once
// Runs a Qt Test class as one GoogleTest case, so Qt Test files and GoogleTest
// files of a layer share one executable and one main.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QtTest>

#include <gtest/gtest.h>

namespace tolvex::test {

// Extra Qt Test arguments (e.g. a slot name) come from TOLVEX_QTEST_ARGS.
inline int runQtTest(QObject *testObject) {
    QStringList args{QStringLiteral("qtest")};
    const QString extra = QString::fromLocal8Bit(qgetenv("TOLVEX_QTEST_ARGS"));
    args += extra.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QTest::qExec(testObject, args);
}

} // namespace tolvex::test

#define TOLVEX_QTEST_CLASS(Cls)                                                                                        \
    TEST(QtTest_##Cls, AllSlots) {                                                                                     \
        Cls testObject;                                                                                                \
        EXPECT_EQ(::tolvex::test::runQtTest(&testObject), 0) << "Qt Test slots of " #Cls " failed";                    \
    }
