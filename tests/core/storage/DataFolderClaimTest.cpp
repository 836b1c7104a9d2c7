#include "core/storage/DataFolderClaim.h"

#include "support/EventLoopWait.h"
#include "support/TempHome.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>

using namespace tolvex;
using namespace tolvex::test;

namespace {

// Every file of a folder with its bytes.
QMap<QString, QByteArray> contents(const QString &folder) {
    QMap<QString, QByteArray> out;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(QDir(folder).filePath(name));
        out.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return out;
}

class DataFolderClaimTest : public ::testing::Test {
protected:
    TempHome home;
    const QString folder = QDir(home.documents()).filePath("TolvexPro");
};

} // namespace

TEST_F(DataFolderClaimTest, ALaterClaimFindsTheFolderInUseAndRaisesTheHolder) {
    DataFolderClaim first(folder);
    ASSERT_EQ(runTask(first.claim()), DataFolderClaim::Outcome::Claimed);
    EXPECT_FALSE(QFileInfo(folder).permissions().testAnyFlags(QFileDevice::ReadGroup | QFileDevice::ReadOther));
    int raised = 0;
    QObject::connect(&first, &DataFolderClaim::raiseRequested, [&] { ++raised; });
    QFile data(QDir(folder).filePath("hosts.box"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("frames");
    data.close();
    const auto before = contents(folder);

    // The same folder, spelt another way.
    DataFolderClaim second(folder + "/../TolvexPro/");
    EXPECT_EQ(runTask(second.claim()), DataFolderClaim::Outcome::InUse);
    EXPECT_TRUE(second.holderReached());
    EXPECT_TRUE(waitUntil([&] { return raised == 1; }, 30000));
    EXPECT_EQ(contents(folder), before);
}

TEST_F(DataFolderClaimTest, TheFolderIsFreeAgainOnceTheHolderIsGone) {
    auto first = std::make_unique<DataFolderClaim>(folder);
    ASSERT_EQ(runTask(first->claim()), DataFolderClaim::Outcome::Claimed);
    first.reset();
    // Its socket name may linger as a crashed holder's would; the next holder takes it over.
    DataFolderClaim again(folder);
    ASSERT_EQ(runTask(again.claim()), DataFolderClaim::Outcome::Claimed);
    int raised = 0;
    QObject::connect(&again, &DataFolderClaim::raiseRequested, [&] { ++raised; });
    DataFolderClaim later(folder);
    EXPECT_EQ(runTask(later.claim()), DataFolderClaim::Outcome::InUse);
    EXPECT_TRUE(waitUntil([&] { return raised == 1; }, 30000));
}
