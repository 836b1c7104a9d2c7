#include "HttpTestSupport.h"

#include "core/common/util/AutoSyncCloud.h"
#include "core/common/util/OneShot.h"
#include "core/common/util/Task.h"

#include <QTest>

#include <algorithm>
#include <utility>

namespace tolvex::test {
namespace {

class AutoSyncTest : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        service->setCloudSync({
            [this]() -> QCoro::Task<> {
                steps.push_back("refresh");
                co_return;
            },
            [this]() -> QCoro::Task<std::optional<QString>> {
                steps.push_back("password");
                co_return std::optional<QString>(password); // a copy: co_return moves from an lvalue
            },
            [this](QString pwd) -> QCoro::Task<bool> {
                steps.push_back("upload " + pwd.toStdString());
                if (auto held = std::exchange(holdNextUpload, std::nullopt)) {
                    co_await *held;
                }
                if (uploadThrows || failingUploads > 0) {
                    --failingUploads;
                    throw std::runtime_error("upload failed");
                }
                co_return !uploadRefused;
            },
            [this] { return syncTime; },
        });
    }

    std::vector<QString> toastTitles() const {
        std::vector<QString> titles;
        for (const auto &t : toasts) {
            titles.push_back(t.title);
        }
        return titles;
    }

    std::vector<std::string> steps;
    std::optional<QString> password = QStringLiteral("secret");
    bool uploadThrows = false;
    int failingUploads = 0;                  // the next uploads that throw
    std::optional<OneShot<>> holdNextUpload; // the next upload waits for it
    bool uploadRefused = false;
    std::optional<int> syncTime; // the setting "sync_time" as the client reads it
};

TEST_F(AutoSyncTest, LoggedOutUploadsNothing) {
    run(service->autoSync());
    EXPECT_TRUE(steps.empty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "无法同步");
    EXPECT_EQ(toasts[0].text, "未登录，请先选择登录");
}

TEST_F(AutoSyncTest, LoggedInRefreshesChecksThePasswordAndUploads) {
    user.logIn("tok");
    run(service->autoSync());
    EXPECT_EQ(steps, (std::vector<std::string>{"refresh", "password", "upload secret"}));
    EXPECT_EQ(toastTitles(), (std::vector<QString>{"同步中", "同步完成"}));
    EXPECT_EQ(toasts[0].text, "数据同步中，请稍等");
    EXPECT_EQ(toasts[1].text, "全部数据已同步完成");
}

TEST_F(AutoSyncTest, NoPasswordNoUpload) {
    user.logIn("tok");
    password.reset();
    run(service->autoSync());
    EXPECT_EQ(steps, (std::vector<std::string>{"refresh", "password"}));
    EXPECT_TRUE(toasts.empty());
}

TEST_F(AutoSyncTest, UploadErrorsPropagateWithoutTheDoneToast) {
    user.logIn("tok");
    uploadThrows = true;
    EXPECT_THROW(run(service->autoSync()), std::runtime_error);
    EXPECT_EQ(toastTitles(), (std::vector<QString>{"同步中"}));
}

TEST_F(AutoSyncTest, AChangeQueuedBehindAFailingUploadIsStillUploaded) {
    user.logIn("tok");
    const OneShot<> gate;
    holdNextUpload = gate;
    failingUploads = 1;
    bool firstEnded = false;
    bool firstFailed = false;
    auto first = [&]() -> QCoro::Task<> {
        try {
            co_await service->autoSync();
        } catch (const std::runtime_error &) {
            firstFailed = true;
        }
        firstEnded = true;
    };
    startDetached(first());
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->uploading(); }, 30000));
    bool secondEnded = false;
    auto second = [&]() -> QCoro::Task<> {
        co_await service->autoSync();
        secondEnded = true;
    };
    startDetached(second());
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->callsAwaitingNextUpload() == 1; }, 30000));
    gate.complete();
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstEnded && secondEnded; }, 30000));
    EXPECT_TRUE(firstFailed);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "upload secret"), 2);
    EXPECT_EQ(toastTitles(), (std::vector<QString>{"同步中", "同步中", "同步完成"}));
    EXPECT_FALSE(service->uploading());
}

TEST_F(AutoSyncTest, RefusedUploadShowsNoDoneToast) {
    user.logIn("tok");
    uploadRefused = true;
    run(service->autoSync());
    EXPECT_EQ(toastTitles(), (std::vector<QString>{"同步中"}));
}

TEST_F(AutoSyncTest, AutoSyncCloudStartsOnlyForSyncTimeTwo) {
    user.logIn("tok");
    for (std::optional<int> value : {std::optional<int>(1), std::optional<int>(3), std::optional<int>()}) {
        syncTime = value;
        autoSyncCloud();
        QTest::qWait(20);
        EXPECT_TRUE(steps.empty());
    }
    syncTime = 2;
    autoSyncCloud(); // returns at once; the upload runs on
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.size() == 3u; }, 30000));
    EXPECT_EQ(toastTitles(), (std::vector<QString>{"同步中", "同步完成"}));
}

} // namespace
} // namespace tolvex::test
