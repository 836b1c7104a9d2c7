#include "core/common/registry/Registry.h"
#include "support/StoreFixture.h"
#include "session/sftp/FileManager.h"
#include "session/sftp/SftpTransfers.h"
#include "view/desktop/term/widget/sftp/TransferPanel.h"
#include "view/desktop/term/widget/sftp/TransferRow.h"
#include "view/desktop/term/widget/sftp/TransferSpinner.h"
#include "view/desktop/term/widget/sftp/TransferTexts.h"

#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

using namespace tolvex;

namespace {

TEST(TransferTexts, KilobytesRoundHalvesUpAndSmallCountsReadOne) {
    struct Case {
        std::int64_t transferred, fileSize;
        const char *text;
    };
    const Case cases[] = {
        {1536, 1536, "2kb/2kb"}, {1000, 1000, "1kb/1kb"}, {0, -1, "1kb/1kb"},
        {1025, 1535, "1kb/1kb"}, {2559, 2560, "2kb/3kb"}, {1024 * 1024, 8 * 1024 * 1024, "1024kb/8192kb"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(transferSizeText(c.transferred, c.fileSize).toStdString(), c.text)
            << c.transferred << "/" << c.fileSize;
    }
}

std::shared_ptr<FileManager> task(int type, int status, const char *name, std::int64_t done = 0,
                                  std::int64_t size = -1) {
    auto t = std::make_shared<FileManager>(type == FileManager::Upload ? QString("/local/") + name : QString("/dl"),
                                           QByteArray("/remote/") + name, nullptr, type);
    t->status = status;
    t->fileSize = size;
    t->transferred = done;
    t->progress = size > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(size) : 0.0;
    return t;
}

class TransferPanelTest : public ::testing::Test {
protected:
    void TearDown() override { transferQueue().clear(); }

    QList<TransferRow *> rows() const { return panel.findChildren<TransferRow *>(); }
    TransferRow *rowOf(const std::shared_ptr<FileManager> &t) const {
        for (TransferRow *r : rows()) {
            if (r->task() == t && r->isVisibleTo(&panel)) {
                return r;
            }
        }
        return nullptr;
    }
    static QString countText(const TransferPanel &p) { return p.findChild<QLabel *>("count")->text(); }

    // Declared first, so it goes last: the stores the panel registered leave
    // after the panel itself.
    struct RegistryReset {
        ~RegistryReset() {
            tolvex::test::dropStoresAndBoxes();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    } registryReset;
    TransferPanel panel;
};

// How many pixels of the picture are drawn in about the colour.
int pixelsNear(const QImage &picture, QRgb colour) {
    const QColor want = QColor::fromRgba(colour);
    int n = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.alpha() > 200 && std::abs(c.red() - want.red()) < 24 && std::abs(c.green() - want.green()) < 24 &&
                std::abs(c.blue() - want.blue()) < 24) {
                ++n;
            }
        }
    }
    return n;
}

TEST_F(TransferPanelTest, EachStatusShowsItsButton) {
    struct Case {
        int type, status;
        const char *action; // tooltip of the action button, "spinner", or "" for none
        bool clickable;
        QRgb tint = 0; // the colour its icon is drawn in, when it has one
    };
    constexpr QRgb red = 0xFFD9534F, green = 0xFF2E9D4E;
    const Case cases[] = {
        {FileManager::Upload, FileManager::Running, "暂停", true},
        {FileManager::Upload, FileManager::Paused, "继续", true, red},
        {FileManager::Upload, FileManager::New, "继续", true, red},
        {FileManager::Upload, FileManager::Done, "", false, green},
        {FileManager::Download, FileManager::Running, "spinner", false},
        {FileManager::Download, FileManager::Done, "打开文件夹", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.status);
        auto t = task(c.type, c.status, "f.bin", 1536, 4096);
        transferQueue().append(t);
        TransferRow *row = rowOf(t);
        ASSERT_TRUE(row);
        QWidget *action = row->findChild<QWidget *>("action");
        ASSERT_TRUE(action);
        if (QString(c.action) == "spinner") {
            EXPECT_TRUE(qobject_cast<TransferSpinner *>(action));
        } else {
            auto *b = qobject_cast<QToolButton *>(action);
            ASSERT_TRUE(b);
            EXPECT_EQ(b->toolTip().toStdString(), c.action);
            EXPECT_EQ(b->isEnabled(), c.clickable);
            if (c.tint) {
                // As the row shows it, disabled or not.
                EXPECT_GT(pixelsNear(b->grab().toImage(), c.tint), 10);
            }
        }
        EXPECT_TRUE(row->findChild<QToolButton *>("cancel"));
        const auto labels = row->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == "2kb/4kb"; }));
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel *l) {
            return l->text() == (c.type == FileManager::Upload ? QString("类型: 上传") : QString("类型: 下载"));
        }));
        EXPECT_EQ(row->findChild<QProgressBar *>()->value(), 3750); // 37.5 %
        transferQueue().clear();
    }
}

TEST_F(TransferPanelTest, RowsFollowTheQueueAndTheirTasks) {
    auto up = task(FileManager::Upload, FileManager::Running, "up.bin", 0, 8192);
    auto done = task(FileManager::Download, FileManager::Done, "done.bin", 10, 10);
    auto down = task(FileManager::Download, FileManager::Running, "down.bin", 0, 100);
    transferQueue().assign({up, done, down});
    EXPECT_EQ(countText(panel), "当前任务数量: 3");

    // The row follows its task: progress, then pause turns the button to resume.
    up->transferred = 4096;
    up->progress = 50.0;
    TransferRow *row = rowOf(up);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->findChild<QProgressBar *>()->value(), 5000);
    row->findChild<QToolButton *>("action")->click();
    EXPECT_EQ(up->status(), FileManager::Paused);
    EXPECT_EQ(rowOf(up)->findChild<QToolButton *>("action")->toolTip(), "继续");

    // Clearing takes the done tasks only; cancel takes its own task out.
    panel.findChild<QToolButton *>("clearFinished")->click();
    EXPECT_EQ(transferQueue().items(), (std::vector<std::shared_ptr<FileManager>>{up, down}));
    EXPECT_EQ(countText(panel), "当前任务数量: 2");
    EXPECT_FALSE(rowOf(done));
    rowOf(down)->findChild<QToolButton *>("cancel")->click();
    EXPECT_EQ(down->status(), FileManager::Cancelled);
    EXPECT_EQ(transferQueue().items(), (std::vector<std::shared_ptr<FileManager>>{up}));
    EXPECT_FALSE(rowOf(down));

    bool closed = false;
    QObject::connect(&panel, &TransferPanel::closeRequested, [&] { closed = true; });
    panel.findChild<QToolButton *>("close")->click();
    EXPECT_TRUE(closed);
}

// A task waiting for its turn keeps the row's texts and says it waits; an
// upload can be held back from there (it then offers resume), a download
// shows its indicator. The word goes once the task has its turn.
TEST_F(TransferPanelTest, AWaitingTaskSaysSoAndAnUploadCanBeHeldBack) {
    auto up = task(FileManager::Upload, FileManager::New, "queued.bin", 0, 4096);
    auto down = task(FileManager::Download, FileManager::New, "later.bin", 0, -1);
    transferQueue().assign({up, down});
    auto waitingShown = [this](const std::shared_ptr<FileManager> &t) {
        QLabel *l = rowOf(t)->findChild<QLabel *>("waiting");
        return l && !l->isHidden() && l->text() == "等待中";
    };
    EXPECT_FALSE(waitingShown(up));
    up->waiting = true;
    down->waiting = true;
    for (const auto &t : {up, down}) {
        ASSERT_TRUE(waitingShown(t));
        const auto labels = rowOf(t)->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel *l) {
            return l->text() == (t->isUpload() ? QString("类型: 上传") : QString("类型: 下载"));
        }));
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text().endsWith("kb"); }));
    }
    EXPECT_TRUE(qobject_cast<TransferSpinner *>(rowOf(down)->findChild<QWidget *>("action")));
    auto *hold = qobject_cast<QToolButton *>(rowOf(up)->findChild<QWidget *>("action"));
    ASSERT_TRUE(hold);
    EXPECT_EQ(hold->toolTip(), "暂停");
    hold->click();
    EXPECT_EQ(up->status(), FileManager::Paused);
    up->waiting = false; // the run leaves the line
    EXPECT_FALSE(waitingShown(up));
    EXPECT_EQ(rowOf(up)->findChild<QToolButton *>("action")->toolTip(), "继续");
}

TEST_F(TransferPanelTest, AFailedTaskShowsWhy) {
    auto t = task(FileManager::Download, FileManager::Running, "gone.bin", 10, 100);
    transferQueue().append(t);
    t->error = "the download of /remote/gone.bin ended after 10 of 100 bytes";
    TransferRow *row = rowOf(t);
    const auto labels = row->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel *l) { return l->text() == t->error(); }));
    EXPECT_FALSE(row->findChild<TransferSpinner *>()); // it no longer pretends to run
}

// The rows follow the panel's width: long names are elided, a long reason
// wraps, and nothing makes the list wider than its viewport.
TEST_F(TransferPanelTest, RowsFitThePanelWidthWithoutAHorizontalBar) {
    const auto name = task(FileManager::Upload, FileManager::Running, "backup-2026-01-01-with-a-very-long-name.tar.gz",
                           5120 * 1024, 8192 * 1024);
    const auto failed = task(FileManager::Upload, FileManager::Paused, "report.pdf", 1024, 51 * 1024);
    failed->error = "cannot rename /srv/some/deeply/nested/folder/report.pdf.tmp to "
                    "/srv/some/deeply/nested/folder/report.pdf: permission denied";
    transferQueue().append(name);
    transferQueue().append(failed);
    for (int i = 0; i < 6; ++i) { // enough rows for the vertical bar to take its share of the width
        transferQueue().append(task(FileManager::Download, FileManager::Done, "a_b_.txt", 20 * 1024, 20 * 1024));
    }
    auto *scroll = panel.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    panel.show();
    for (const int width : {420, 320, 260}) {
        SCOPED_TRACE(width);
        panel.resize(width, 600);
        int turns = 0;
        test::waitUntil([&] { return ++turns > 5; });
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        for (TransferRow *row : rows()) {
            if (row->isVisibleTo(&panel)) {
                EXPECT_LE(row->geometry().right(), scroll->viewport()->width()) << row->task()->name.toStdString();
            }
        }
    }
}

} // namespace

namespace {

// Black and white columns one pixel wide: sharp where nothing blurs them.
class Stripes : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        for (int x = 0; x < width(); ++x) {
            p.fillRect(x, 0, 1, height(), x % 2 ? Qt::white : Qt::black);
        }
    }
};

// The largest difference of grey between neighbouring pixels along a row.
int sharpness(const QImage &image, int y, int from, int to) {
    int most = 0;
    for (int x = from; x + 1 < to; ++x) {
        most = std::max(most, std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + 1, y))));
    }
    return most;
}

// The panel lies over the page blurred, not only washed: the page's sharp
// stripes come through smoothed.
TEST_F(TransferPanelTest, ThePageBehindIsBlurred) {
    QWidget page;
    page.resize(400, 700);
    auto *stripes = new Stripes(&page);
    stripes->setGeometry(page.rect());
    auto *panel = new TransferPanel(&page);
    panel->setGeometry(0, 100, 400, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_FALSE(panel->backdrop().isNull());
    EXPECT_EQ(panel->backdrop().size(), panel->size() * panel->devicePixelRatioF());
    const QImage shown = page.grab().toImage();
    const int above = sharpness(shown, 50, 10, 390);
    ASSERT_GT(above, 200) << "the stripes are sharp where the panel is not";
    // Low in the panel, away from its rows: what shows is the blurred page
    // under the wash (the wash alone would leave the stripes' full contrast
    // scaled by its transparency, at least 20 % of it).
    const int inside = sharpness(shown, 650, 40, 360);
    EXPECT_LT(inside, above / 10) << inside;
}

} // namespace
