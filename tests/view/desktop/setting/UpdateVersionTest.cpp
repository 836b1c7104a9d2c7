#include "core/logic/pages/configs/UpdateFixture.h"

#include "core/logic/stores/active_status/ActiveStatusServiceLogic.h"
#include "view/common/widget/OverlayEntry.h"
#include "view/common/widget/OverlayService.h"
#include "view/desktop/index/RoutePages.h"
#include "view/desktop/setting/SettingsWiring.h"
#include "view/desktop/setting/UpdateVersion.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>

using namespace tolvex;
using namespace tolvex::test;

namespace {

// The offer of a real check, shown by the application's presenter over a window.
class UpdateVersionTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        RoutePages pages;
        registerSettingsPages(pages);
        presentOffer = updateOverlayPresenter();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        serveInstaller("/setup.sh", installer, key.sign(installer));
    }
    void TearDown() override {
        for (OverlayEntry *e : OverlayService::overlayEntries()) {
            OverlayService::removeOverlay(e);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
        UpdateFixture::TearDown();
    }
    // A check that ends with the overlay on screen.
    UpdateVersion *offered(std::int64_t build) {
        serveVersion(build, url("/setup.sh"), "新增设置页");
        runTask(logic->checkUpdate(false));
        if (!waitFor([] { return OverlayService::overlayEntries().size() == 1; })) {
            return nullptr;
        }
        return OverlayService::overlayEntries().front()->findChild<UpdateVersion *>();
    }
    std::int64_t skipped() {
        const auto status = Registry::find<ActiveStatusState>()->activeStatus.value();
        return status ? status->skipVersion.value_or(0) : 0;
    }
    bool overlayGone() {
        return waitFor([] { return OverlayService::overlayEntries().isEmpty(); });
    }
    void checkQuiet(std::int64_t build) {
        serveVersion(build, url("/setup.sh"));
        check(false);
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(OverlayService::overlayEntries().isEmpty()) << build;
    }

    const QByteArray installer = "#!/bin/sh\nexit 0\n";
    std::unique_ptr<QWidget> window;
};

TEST_F(UpdateVersionTest, TheOverlayShowsTheNotesAndSkipRemembersTheBuild) {
    // The application's presenter replaces the fixture's recorder.
    UpdateVersion *view = offered(19);
    ASSERT_TRUE(view);
    EXPECT_TRUE(offers.empty());
    EXPECT_EQ(view->versNum(), 19);
    QStringList texts;
    for (auto *l : view->findChildren<QLabel *>()) {
        texts << l->text();
    }
    EXPECT_TRUE(texts.contains("发现新版本🎉"));
    EXPECT_TRUE(texts.contains("本次更新内容如下:"));
    EXPECT_TRUE(texts.contains("新增设置页"));
    EXPECT_EQ(OverlayService::overlayEntries().front()->parentWidget(), window.get());

    QTest::mouseClick(view->skipButton(), Qt::LeftButton);
    ASSERT_TRUE(overlayGone());
    ASSERT_TRUE(waitFor([&] { return skipped() == 19; }));
    checkQuiet(19);
    EXPECT_TRUE(launched.isEmpty());
    ASSERT_TRUE(offered(20));
}

TEST_F(UpdateVersionTest, CancelAndATapOutsideCloseWithoutSkipping) {
    UpdateVersion *view = offered(19);
    ASSERT_TRUE(view);
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(overlayGone());
    EXPECT_EQ(skipped(), 0);

    ASSERT_TRUE(offered(19)); // offered again
    OverlayEntry *entry = OverlayService::overlayEntries().front();
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(overlayGone());
    EXPECT_EQ(skipped(), 0);
    EXPECT_TRUE(launched.isEmpty());
}

TEST_F(UpdateVersionTest, InstallStartsTheCheckedFileAndRejectsAChangedOne) {
    UpdateVersion *view = offered(19);
    ASSERT_TRUE(view);
    const QString path = view->installerPath();
    QTest::mouseClick(view->installButton(), Qt::LeftButton);
    ASSERT_TRUE(overlayGone());
    EXPECT_EQ(launched, QStringList{path});

    launched.clear();
    view = offered(19);
    ASSERT_TRUE(view);
    {
        QFile f(view->installerPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\necho changed\n");
    }
    toasts.clear();
    QTest::mouseClick(view->installButton(), Qt::LeftButton);
    ASSERT_TRUE(overlayGone());
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.front().kind, ToastKind::warning);
}

} // namespace
