#include "HostsFixture.h"

#include "support/DimmedDialog.h"
#include "view/common/widget/BlurPanelDialog.h"

#include "core/common/const/TerminalEncodings.h"
#include "view/desktop/hosts/add/AddPage.h"
#include "view/desktop/hosts/add/CertificateContent.h"
#include "view/desktop/hosts/add/GroupsContent.h"
#include "view/desktop/hosts/add/HostJumpPage.h"
#include "view/desktop/hosts/add/ListSection.h"

#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tolvex::test {
namespace {

class HostDialogTest : public HostsFixture {
protected:
    AddLogic *form() {
        if (!Registry::isRegistered<AddLogic>()) {
            Registry::put<AddLogic>();
        }
        return find<AddLogic>();
    }
    void save(bool connect = false) { runTask(form()->saveHost(connect)); }
    QByteArray dataFolderBytes() {
        QByteArray all;
        QDirIterator it(home->path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly)) {
                all += f.readAll();
            }
        }
        return all;
    }
};

TEST_F(HostDialogTest, ChecksRefuseBadInputWithTheirToastsInOrder) {
    struct Case {
        const char *name;
        std::function<void(AddState &)> fill;
        QString toast;
    };
    const std::vector<Case> cases{
        {"no address", [](AddState &) {}, "参数校验异常/请输入IP地址"},
        // The address check comes before the certificate check.
        {"no address, key auth", [](AddState &s) { s.connectionType.set(1); }, "参数校验异常/请输入IP地址"},
        {"key auth without key",
         [](AddState &s) {
             s.ipAddress.set("10.0.0.1");
             s.connectionType.set(1);
         },
         "参数校验异常/请选择您的证书"},
        {"serial without baud",
         [](AddState &s) {
             s.hostType.set(HostModel::Serial);
             s.comPort.set("COM3");
         },
         "参数校验异常/请输入串口号和波特率"},
        {"serial without port",
         [](AddState &s) {
             s.hostType.set(HostModel::Serial);
             s.baudRate.set(" 9600 ");
         },
         "参数校验异常/请输入串口号和波特率"},
    };
    for (const auto &c : cases) {
        toasts.clear();
        Registry::remove<AddLogic>();
        bool closed = false;
        form()->closeDialog = [&] { closed = true; };
        c.fill(form()->state);
        save();
        EXPECT_EQ(toastTexts(), QStringList{c.toast}) << c.name;
        EXPECT_EQ(toasts.at(0).kind, ToastKind::error);
        EXPECT_FALSE(closed) << c.name;
        EXPECT_TRUE(find<HostState>()->hosts.empty()) << c.name;
    }
}

TEST_F(HostDialogTest, NewSshHostWithOnlyAnAddressGetsTheDefaults) {
    form()->state.ipAddress.set("  10.0.0.7 ");
    int closes = 0;
    form()->closeDialog = [&] { ++closes; };
    save();
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(find<HostState>()->hosts.size(), 1u);
    const auto h = find<HostState>()->hosts.at(0);
    EXPECT_EQ(QUuid(h->id).version(), QUuid::Random);
    EXPECT_EQ(h->ipAddress, "10.0.0.7");
    EXPECT_EQ(h->name, "10.0.0.7");
    EXPECT_EQ(h->username, "root");
    EXPECT_EQ(h->port, 22);
    EXPECT_EQ(h->groupId, "default");
    EXPECT_FALSE(h->order);
    EXPECT_EQ(h->encoding, "utf-8");
    EXPECT_EQ(h->password, QString());
    EXPECT_EQ(h->certificateId, QString());
    EXPECT_EQ(h->jumpHostIds, QStringList());
    EXPECT_EQ(*h->extraParams, nlohmann::ordered_json::object());
    EXPECT_EQ(h->syncStatus, 0);
    EXPECT_EQ(h->version, 1);
    EXPECT_EQ(h->hostType, HostModel::Ssh);
}

TEST_F(HostDialogTest, FourKindsOfHostSurviveARestartAndEditRaisesVersion) {
    // A stored key with a pass phrase.
    auto cert = makeCertificate("k1");
    cert->privateKeyPassword = QStringLiteral("phrase-xyzzy");
    runTask(find<CertificateServiceLogic>()->addCertificate(cert));

    auto saveWith = [&](const std::function<void(AddState &)> &fill) {
        Registry::remove<AddLogic>();
        fill(form()->state);
        save();
        return find<HostState>()->hosts.size();
    };
    saveWith([](AddState &s) {
        s.name.set("pw");
        s.ipAddress.set("127.0.0.1");
        s.port.set("2222");
        s.username.set("alice");
        s.password.set("hunter2-secret");
    });
    saveWith([](AddState &s) {
        s.name.set("key");
        s.ipAddress.set("127.0.0.2");
        s.connectionType.set(1);
        s.certificateId.set("k1");
    });
    saveWith([](AddState &s) {
        s.name.set("");
        s.hostType.set(HostModel::Serial);
        s.comPort.set(" /dev/ttyS0 ");
        s.baudRate.set("abc");
    });
    QStringList ids;
    for (const auto &h : find<HostState>()->hosts) {
        ids << h->id;
    }
    saveWith([&](AddState &s) {
        s.name.set("behind");
        s.ipAddress.set("10.9.9.9");
        s.order.set("0x10");
        s.encoding.set("Big5");
        s.jumpHostIds.assign({ids[0], ids[1]});
    });
    ASSERT_EQ(find<HostState>()->hosts.size(), 4u);

    restart();
    std::map<QString, std::shared_ptr<HostModel>> byName;
    for (const auto &h : find<HostState>()->hosts) {
        byName[h->name] = h;
    }
    ASSERT_EQ(byName.size(), 4u);
    EXPECT_EQ(byName["pw"]->port, 2222);
    EXPECT_EQ(byName["pw"]->username, "alice");
    EXPECT_EQ(byName["pw"]->password, QString("hunter2-secret"));
    EXPECT_EQ(byName["key"]->connectionType, 1);
    EXPECT_EQ(byName["key"]->certificateId, QString("k1"));
    EXPECT_EQ(find<CertificateServiceLogic>()->getCertificateById("k1")->privateKeyPassword, QString("phrase-xyzzy"));
    const auto serial = byName[""];
    EXPECT_EQ(serial->hostType, HostModel::Serial);
    EXPECT_EQ(serial->username, ""); // no defaults for a serial host
    EXPECT_EQ((*serial->extraParams)["comPort"], "/dev/ttyS0");
    EXPECT_EQ((*serial->extraParams)["baudRate"], 115200);
    const auto behind = byName["behind"];
    EXPECT_EQ(behind->order, 16);
    EXPECT_EQ(behind->encoding, "Big5");
    EXPECT_EQ(behind->jumpHostIds, (QStringList{ids[0], ids[1]}));

    // Secrets are stored sealed.
    const QByteArray disk = dataFolderBytes();
    EXPECT_FALSE(disk.contains("hunter2-secret"));
    EXPECT_FALSE(disk.contains("phrase-xyzzy"));

    // Edit: the form loads the host, the save raises the version and keeps the rest.
    auto last = DateTime::now();
    auto withStamp = std::make_shared<HostModel>(*behind);
    withStamp->lastConnection = last;
    runTask(find<HostServiceLogic>()->updateHost(withStamp));
    const auto before = stored(behind->id)->version;
    Registry::remove<AddLogic>();
    form()->state.id.set(behind->id);
    form()->edit();
    EXPECT_EQ(form()->state.order(), "16");
    EXPECT_EQ(form()->state.jumpHostIds().size(), 2u);
    save();
    const auto edited = stored(behind->id);
    EXPECT_EQ(edited->version, before + 1);
    EXPECT_EQ(edited->encoding, "Big5");
    EXPECT_TRUE(edited->lastConnection.has_value());
    EXPECT_EQ(edited->syncStatus, 0);
    EXPECT_EQ(find<HostState>()->hosts.size(), 4u);

    // Delete removes it for good.
    runTask(find<HostServiceLogic>()->deleteHost(behind->id));
    restart();
    EXPECT_FALSE(stored(behind->id));
    EXPECT_EQ(find<HostState>()->hosts.size(), 3u);
}

TEST_F(HostDialogTest, EditLoadsDeletedGroupAsDefaultAndKeepsHiddenPassword) {
    auto h = makeHost("h1", "web", "10.0.0.1", "gone");
    h->hostType = std::nullopt;
    addHost(h);
    form()->state.id.set("h1");
    form()->edit();
    EXPECT_EQ(form()->state.groupId(), "default");
    EXPECT_EQ(form()->state.hostType(), HostModel::Ssh);
    EXPECT_EQ(form()->state.order(), "0");
    form()->state.connectionType.set(2); // KeyBoard hides the password, keeps its text
    save();
    EXPECT_EQ(stored("h1")->groupId, "default");
    EXPECT_EQ(stored("h1")->order, 0);
    EXPECT_EQ(stored("h1")->password, QString("secret"));
    EXPECT_EQ(stored("h1")->connectionType, 2);
}

TEST_F(HostDialogTest, SaveAndConnectStoresFirstThenOpensTheNewHost) {
    form()->state.ipAddress.set("10.0.0.1");
    QStringList seen;
    openTerm = [&](std::shared_ptr<HostModel> host) {
        seen << host->id;
        EXPECT_TRUE(stored(host->id)); // already stored
    };
    save(true);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], find<HostState>()->hosts.at(0)->id);
    EXPECT_EQ(find<IndexLogic>()->state.currentRoute(), "/term");
}

TEST_F(HostDialogTest, ClosingTheDialogDropsTheFormAndReopeningStartsEmpty) {
    auto *top = new QWidget;
    top->resize(1300, 800);
    top->show();
    QDialog *dialog = openHostDialog(QString());
    ASSERT_TRUE(Registry::isRegistered<AddLogic>());
    find<AddLogic>()->state.name.set("typed");
    find<AddLogic>()->changeTab(2);
    dialog->reject(); // a tap outside
    QCoreApplication::processEvents();
    EXPECT_FALSE(Registry::isRegistered<AddLogic>());
    EXPECT_TRUE(find<HostState>()->hosts.empty());

    addHost(makeHost("h1", "web"));
    dialog = openHostDialog("h1");
    EXPECT_EQ(find<AddLogic>()->state.name(), "web");
    EXPECT_EQ(find<AddLogic>()->tabIndex(), 0);
    auto *page = dialog->findChild<AddPage *>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->saveButton()->isVisibleTo(page));
    find<AddLogic>()->changeTab(3);
    EXPECT_FALSE(page->saveButton()->isVisibleTo(page));
    find<AddLogic>()->changeTab(0);
    page->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!Registry::isRegistered<AddLogic>()); }, 30000)); // saved and closed
    EXPECT_EQ(stored("h1")->version, 2);
}

TEST_F(HostDialogTest, EncodingLabels) {
    EXPECT_EQ(encodings().size(), 28);
    EXPECT_EQ(encodings().front(), "utf-8");
    EXPECT_EQ(encodings().back(), "Windows-1256 / cp-1256");
}

TEST_F(HostDialogTest, JumpChainPickMoveRemoveAndCounts) {
    addHost(makeHost("j1", "one", "10.0.0.1"));
    addHost(makeHost("j2", "two", "10.0.0.2"));
    addHost(makeHost("j3", "three", "10.0.0.3"));
    pingTable["10.0.0.1"] = 60;
    pingTable["10.0.0.2"] = 150;
    form()->state.ipAddress.set("10.1.1.1");
    HostJumpPage page;
    EXPECT_EQ(page.picker()->count(), 3);
    page.pick("j1");
    page.pick("j2");
    page.pick("j1"); // already chained
    page.pick("j3");
    EXPECT_EQ(form()->state.jumpHostIds(), (std::vector<QString>{"j1", "j2", "j3"}));
    EXPECT_EQ(page.countLabel()->text(), "    当前主机共 3 层跳板");
    page.moveChainItem(2, 0); // the last jump host first
    EXPECT_EQ(form()->state.jumpHostIds(), (std::vector<QString>{"j3", "j1", "j2"}));
    page.moveChainItem(0, 2); // down one place
    EXPECT_EQ(form()->state.jumpHostIds(), (std::vector<QString>{"j1", "j3", "j2"}));
    form()->state.jumpHostIds.append("deleted");
    EXPECT_EQ(page.chain()->count(), 3);
    EXPECT_EQ(page.countLabel()->text(), "    当前主机共 4 层跳板, 请注意延迟!");
    page.removeChainItem(1);
    EXPECT_EQ(form()->state.jumpHostIds(), (std::vector<QString>{"j1", "j2", "deleted"}));

    // Latency lines and the target placeholder.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page.chain()->itemWidget(page.chain()->item(0))->findChild<QLabel *>("latency")->text() ==
                   QStringLiteral("延迟: 60 ms");
        },
        30000));
    EXPECT_EQ(page.targetItem()->findChild<QLabel *>("latency")->text(), "延迟: -");
    EXPECT_FALSE(pinged.contains("10.1.1.1"));
    EXPECT_TRUE(page.targetItem()->findChildren<QLabel *>().size() > 3);
    EXPECT_EQ(hostsLogic()->state.pingResults.size(), 0u); // the page's results are not touched

    struct Case {
        bool hasId;
        std::optional<int> v;
        QString text;
        QRgb colour;
    };
    const std::vector<Case> cases{
        {false, std::nullopt, "延迟: -", 0xFF9CA3AF}, {true, std::nullopt, "延迟: 检测中...", 0xFF9CA3AF},
        {true, -1, "延迟: 超时", 0xFFDC2626},         {true, 60, "延迟: 60 ms", 0xFF16A34A},
        {true, 150, "延迟: 150 ms", 0xFFF59E0B},      {true, 151, "延迟: 151 ms", 0xFFDC2626}};
    for (const auto &c : cases) {
        const auto [text, colour] = HostJumpPage::latencyLine(c.hasId, c.v);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(colour.rgba(), c.colour) << c.text.toStdString();
    }

    // Search: case-sensitive over name, address and remark.
    page.searchField()->setText("t");
    EXPECT_EQ(page.picker()->count(), 2);
    page.searchField()->setText("nothing");
    EXPECT_EQ(page.picker()->item(0)->text(), "无可用主机");
}

TEST_F(HostDialogTest, GroupsAddWithDefaultColourAndEditStartsFromGroupColour) {
    GroupsContent groups(find<GroupServiceLogic>());
    auto *dialog = groups.showAddGroupDialog();
    dialog->findChild<QLineEdit *>("groupName")->setText("prod");
    dialog->findChild<QPushButton *>("ok")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<GroupState>()->groups.size() == 1u; }, 30000));
    const auto g = find<GroupState>()->groups.at(0);
    EXPECT_EQ(g->color, "FF2196F3");
    EXPECT_EQ(g->version, 1);

    g->color = "80FF0000";
    runTask(find<GroupServiceLogic>()->updateGroup(g));
    dialog = groups.showEditGroupDialog(g->id);
    EXPECT_EQ(groups.currentColor().rgba(), 0x80FF0000u);
    dialog->findChild<QColorDialog *>()->setCurrentColor(QColor::fromRgba(0xFF00FF00));
    dialog->findChild<QPushButton *>("ok")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return find<GroupServiceLogic>()->getGroupById(g->id)->color == QStringLiteral("FF00FF00"); }, 30000));
    // A later add starts from the colour last picked.
    dialog = groups.showAddGroupDialog();
    dialog->findChild<QPushButton *>("ok")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<GroupState>()->groups.size() == 2u; }, 30000));
    addHost(makeHost("h", "h", "1.1.1.1", g->id));
    runTask(find<GroupServiceLogic>()->deleteGroup(g->id));
    EXPECT_EQ(stored("h")->groupId, g->id);
    EXPECT_EQ(GroupsContent::colorText(QColor::fromRgba(0x0A0B0C0D)), "0A0B0C0D");
}

TEST_F(HostDialogTest, CertificatesAddWithoutPassPhraseAndEditKeepsLength) {
    auto *top = new QWidget;
    top->resize(1300, 800);
    CertificateContent certs(find<CertificateServiceLogic>(), top);
    auto *dialog = certs.showAddCertificateDialog();
    dialog->findChild<QLineEdit *>("certName")->setText("deploy");
    dialog->findChild<QPlainTextEdit *>("certKey")->setPlainText("-----BEGIN KEY-----\nabc\n-----END KEY-----");
    dialog->findChild<QPushButton *>("ok")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<CertificateState>()->certificates.size() == 1u; }, 30000));
    auto cert = find<CertificateState>()->certificates.at(0);
    EXPECT_EQ(cert->length, 41);
    EXPECT_FALSE(cert->privateKeyPassword);
    EXPECT_EQ(cert->version, 1);

    dialog = certs.showEditCertificateDialog(cert->id);
    EXPECT_EQ(dialog->findChild<QLineEdit *>("certPassword")->text(), "");
    dialog->findChild<QPlainTextEdit *>("certKey")->setPlainText("short");
    dialog->findChild<QLineEdit *>("certPassword")->setText("pp");
    dialog->findChild<QPushButton *>("ok")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return find<CertificateServiceLogic>()->getCertificateById(cert->id)->version == std::int64_t(2); },
        30000));
    cert = find<CertificateServiceLogic>()->getCertificateById(cert->id);
    EXPECT_EQ(cert->length, 41);
    EXPECT_EQ(cert->privateKey, "short");
    EXPECT_EQ(cert->privateKeyPassword, QString("pp"));
    restart();
    EXPECT_EQ(find<CertificateServiceLogic>()->getCertificateById(cert->id)->privateKeyPassword, QString("pp"));
}

// The host form opens inside the window, dimming the page around it.
TEST_F(HostDialogTest, DialogDimsThePageAroundIt) {
    auto *top = new QWidget;
    const QColor page(30, 160, 60);
    paintPageIn(top, page);
    top->resize(1300, 800);
    top->show();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    const QImage before = top->grab().toImage();
    QPointer<QDialog> dialog = openHostDialog(QString());
    auto *panel = qobject_cast<BlurPanelDialog *>(dialog.data());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 30000));
    EXPECT_EQ(panel->parentWidget(), top);
    expectDimmedAroundPanel(top, before, panel->panelRect(), qAlpha(BlurPanelDialog::kDim) / 255.0);
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 30000));
}

// Both uses of the list section: a row per stored record in the store's
// order, and each row's buttons act on that row's record.
TEST_F(HostDialogTest, ListSectionsShowTheStoreAndActOnTheClickedRow) {
    struct Use {
        const char *name;
        std::function<ListSection *(QWidget *)> build;
        std::function<void()> seed; // records "first" and "second", listed in that order
        std::function<QStringList()> ids;
        const char *addButton, *row, *editButton, *deleteButton, *dialog, *nameField;
    };
    const std::vector<Use> uses{
        {"certificates",
         [](QWidget *p) -> ListSection * { return new CertificateContent(find<CertificateServiceLogic>(), p); },
         [] {
             for (const char *id : {"first", "second"}) {
                 auto c = makeCertificate(id);
                 c->name = id;
                 runTask(find<CertificateServiceLogic>()->addCertificate(c));
             }
         },
         [] {
             QStringList ids;
             for (const auto &c : find<CertificateState>()->certificates) {
                 ids << c->id;
             }
             return ids;
         },
         "addCertificate", "certificateRow", "editCertificate", "deleteCertificate", "certificateDialog", "certName"},
        {"groups", [](QWidget *p) -> ListSection * { return new GroupsContent(find<GroupServiceLogic>(), p); },
         [] {
             runTask(find<GroupServiceLogic>()->addGroup(makeGroup("first", "alpha first")));
             runTask(find<GroupServiceLogic>()->addGroup(makeGroup("second", "beta second")));
         },
         [] {
             QStringList ids;
             for (const auto &g : find<GroupState>()->groups) {
                 ids << g->id;
             }
             return ids;
         },
         "addGroup", "groupRow", "editGroup", "deleteGroup", "groupDialog", "groupName"},
    };
    for (const Use &use : uses) {
        SCOPED_TRACE(use.name);
        auto top = std::make_unique<QWidget>();
        top->resize(1300, 800);
        ListSection *section = use.build(top.get());
        const auto rows = [&] { return section->findChildren<QWidget *>(use.row); };
        const auto openDialog = [&]() -> QDialog * {
            for (auto *d : top->findChildren<QDialog *>(use.dialog)) {
                if (d->isVisible()) {
                    return d;
                }
            }
            return nullptr;
        };
        EXPECT_TRUE(rows().isEmpty());
        use.seed();
        ASSERT_EQ(use.ids(), (QStringList{"first", "second"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 2; }, 30000));

        rows().at(1)->findChild<QPushButton *>(use.editButton)->click();
        QDialog *edit = openDialog();
        ASSERT_TRUE(edit);
        EXPECT_TRUE(edit->findChild<QLineEdit *>(use.nameField)->text().contains("second"));
        edit->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!openDialog()); }, 30000));

        rows().at(0)->findChild<QPushButton *>(use.deleteButton)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return use.ids() == QStringList{"second"}; }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 1; }, 30000));

        section->findChild<QPushButton *>(use.addButton)->click();
        QDialog *add = openDialog();
        ASSERT_TRUE(add);
        EXPECT_TRUE(add->findChild<QLineEdit *>(use.nameField)->text().isEmpty());
        add->reject();
    }
}

} // namespace
} // namespace tolvex::test
