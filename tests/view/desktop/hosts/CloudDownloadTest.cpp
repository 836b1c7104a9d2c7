#include "HostsFixture.h"

#include "core/backup/SyncPassword.h"
#include "core/storage/BoxStore.h"
#include "support/FakeBackups.h"
#include "view/desktop/hosts/widget/CloudDownload.h"
#include "view/desktop/hosts/widget/SyncDialogs.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace tolvex::test {
namespace {

const QString kSummary = QStringLiteral(
    R"({"hosts":3,"commands":12,"certificates":1,"groups":2,"commandGroups":2,"notes":5,"noteGroups":1,"forwards":0,"size":2})");

// A visible widget of that type, with that object name unless it is empty.
template <class W>
W *findNamed(const QString &name) {
    for (QWidget *w : QApplication::allWidgets()) {
        if ((name.isEmpty() || w->objectName() == name) && w->isVisible()) {
            if (auto *typed = qobject_cast<W *>(w)) {
                return typed;
            }
        }
    }
    return nullptr;
}

class CloudDownloadTest : public HostsFixture {
protected:
    void SetUp() override {
        HostsFixture::SetUp();
        backups = std::make_unique<FakeBackups>(fake);
        runTask(find<UserServiceLogic>()->addUser(makeUser("u-1")));
    }
    void TearDown() override {
        HostsFixture::TearDown();
        backups.reset();
    }

    CloudDownload *openDialog(int cards) {
        dialog = CloudDownload::open();
        auto *content = dialog->findChild<CloudDownload *>();
        EXPECT_TRUE(QTest::qWaitFor([&] { return content->cards().size() == cards; }, 30000));
        return content;
    }
    static QStringList labelTexts(QWidget *card) {
        QStringList out;
        for (auto *l : card->findChildren<QLabel *>()) {
            if (!l->text().isEmpty()) {
                out << l->text();
            }
        }
        return out;
    }
    bool hasToast(const QString &pair) const { return toastTexts().contains(pair); }

    std::unique_ptr<FakeBackups> backups;
    QPointer<QDialog> dialog;
};

TEST_F(CloudDownloadTest, ListsEachBackupWithItsCounts) {
    backups->put("v2$x", kSummary);
    backups->put("v2$y", "not a summary");
    auto *view = openDialog(2);
    // Newest first, as the service lists them.
    EXPECT_EQ(view->cards()[0]->property("backupId").toString(), "b-2");
    EXPECT_EQ(labelTexts(view->cards()[0]), (QStringList{"备份时间: 2024-05-01 10:02", "备份摘要不可读"}));
    EXPECT_EQ(labelTexts(view->cards()[1]), (QStringList{"备份时间: 2024-05-01 10:01", "3", "12", "5", "2 kb"}));
    EXPECT_FALSE(view->emptyText()->isVisible());
}

// A backup whose date does not read hides only itself.
TEST_F(CloudDownloadTest, ABackupThatDoesNotReadLeavesTheOthersListed) {
    backups->put("v2$x", kSummary);
    backups->put("v2$y", kSummary);
    backups->put("v2$z", kSummary);
    backups->stored[1].createAt = "bad-date";
    auto *view = openDialog(2);
    ASSERT_EQ(view->cards().size(), 2);
    EXPECT_EQ(view->cards()[0]->property("backupId").toString(), "b-3");
    EXPECT_EQ(view->cards()[1]->property("backupId").toString(), "b-1");
    EXPECT_FALSE(view->emptyText()->isVisible());
}

TEST_F(CloudDownloadTest, DeleteReportsTheServiceAnswer) {
    backups->put("v2$x", kSummary);
    auto *view = openDialog(1);
    const auto deleteFirst = [&] {
        view->cards()[0]->findChild<QToolButton *>("delete")->click();
        QPushButton *confirm = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (confirm = findNamed<QPushButton>("confirm")) != nullptr; }, 30000));
        confirm->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return findNamed<QDialog>("confirmDelete") == nullptr; }, 30000));
    };

    backups->refuseRemove = true;
    deleteFirst();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasToast("删除失败/云端记录未能删除: 删除失败"); }, 30000));
    EXPECT_FALSE(hasToast("已删除/该云端记录已被删除!"));
    EXPECT_EQ(backups->stored.size(), 1);
    EXPECT_EQ(view->cards().size(), 1);

    backups->refuseRemove = false;
    deleteFirst();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasToast("已删除/该云端记录已被删除!"); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->cards().isEmpty(); }, 30000));
    EXPECT_TRUE(backups->stored.isEmpty());
    EXPECT_TRUE(view->emptyText()->isVisible());
    EXPECT_EQ(view->emptyText()->text(), "云端暂无同步数据");
}

TEST_F(CloudDownloadTest, ResetForgetsTheKeptPasswordOnly) {
    backups->put("v2$x", kSummary);
    runTask(SyncPassword::save(BoxStore::instance().credentials(), find<ConfigServiceLogic>(), "pw"));
    auto *view = openDialog(1);
    view->resetButton()->click();
    SyncNoticeDialog *notice = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (notice = findNamed<SyncNoticeDialog>("resetNotice")) != nullptr; }, 30000));
    notice->button()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasToast("已重置/本地同步密码已被重置!"); }, 30000));
    EXPECT_EQ(runTask(SyncPassword::load(BoxStore::instance().credentials(), find<ConfigServiceLogic>())), "");
    EXPECT_EQ(backups->stored.size(), 1);
}

TEST_F(CloudDownloadTest, DownloadStartsTheRestoreOfThatBackup) {
    backups->put("v2$x", kSummary);
    backups->put("v2$y", kSummary);
    auto *view = openDialog(2);
    view->cards()[1]->findChild<QToolButton *>("download")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto &r : fake.requests()) {
                if (r.path == "/synV2/one/b-1") {
                    return true;
                }
            }
            return false;
        },
        30000));
    EXPECT_TRUE(dialog); // the dialog stays open
}

TEST_F(CloudDownloadTest, PasswordDialogMasksAndHandsOverBothEntries) {
    struct Case {
        bool confirm;
        std::pair<QString, QString> expected;
    };
    for (const Case &c : {Case{true, {"one", "two"}}, Case{false, {"", ""}}}) {
        CloudPromptsView prompts;
        std::optional<std::pair<QString, QString>> got;
        auto ask = [&]() -> QCoro::Task<> { got = co_await prompts.askSyncPassword(); };
        auto task = ask();
        SyncPasswordDialog *d = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (d = findNamed<SyncPasswordDialog>(QString())) != nullptr; }, 30000));
        EXPECT_EQ(d->first()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d->first()->placeholderText(), "请输入密码");
        EXPECT_EQ(d->second()->placeholderText(), "请重复密码");
        d->firstEye()->click();
        EXPECT_EQ(d->first()->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(d->second()->echoMode(), QLineEdit::Password);
        d->first()->setText("one");
        d->second()->setText("two");
        (c.confirm ? d->okButton() : d->cancelButton())->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 30000));
        EXPECT_EQ(*got, c.expected);
    }
}

} // namespace
} // namespace tolvex::test
