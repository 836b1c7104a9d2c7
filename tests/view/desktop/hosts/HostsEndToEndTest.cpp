#include "HostsFixture.h"

#include "core/common/util/Task.h"
#include "emulator/core/Terminal.h"
#include "session/SshTestSupport.h"
#include "session/termpage/TermLogic.h"
#include "support/SshdFixture.h"
#include "view/desktop/hosts/add/AddPage.h"
#include "view/desktop/hosts/HostsPage.h"
#include "view/desktop/hosts/HostsTable.h"
#include "view/desktop/hosts/HostsTableModel.h"
#include "view/desktop/term/TermWiring.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace tolvex::test {
namespace {

// Hosts saved through the host dialog and the hosts page open real sessions
// on loopback OpenSSH servers through the terminal page's controller.
class HostsEndToEndTest : public HostsFixture {
protected:
    void SetUp() override {
        HostsFixture::SetUp();
        openTerm = hostsDependencies().createTerm; // the real session opener replaces the fixture's recorder
        termLogic()->sessionEnvironment.pauses = {0, 0, 0};
        termLogic()->sessionEnvironment.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        termLogic()->sessionEnvironment.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
            co_return HostKeyDecision::AcceptOnce;
        };
    }
    void TearDown() override {
        auto *logic = termLogic();
        for (const auto &key : std::vector<QString>(logic->state.terms.keys())) {
            logic->closeTerm(key);
        }
        HostsFixture::TearDown();
    }

    AddLogic *form() {
        Registry::remove<AddLogic>();
        return Registry::put<AddLogic>();
    }
    void fillSsh(AddState &s, const QString &name, const SshdFixture &d) {
        s.name.set(name);
        s.ipAddress.set("127.0.0.1");
        s.port.set(QString::number(d.port()));
        s.username.set(SshdFixture::user());
        s.password.set(SshdFixture::password());
    }
    QString idOf(const QString &name) {
        for (const auto &h : find<HostState>()->hosts) {
            if (h->name == name) {
                return h->id;
            }
        }
        return {};
    }
    static QString screen(const TermModel &m) { return QString::fromStdString(m.terminal->buffer().getTextUtf8()); }
    // Types a command into the session and waits for its output on the screen.
    static bool runs(TermModel &m, const QString &marker) {
        if (!QTest::qWaitFor([&] { return m.connectionState() == TermModel::Connected && m.session; }, 60000)) {
            return false;
        }
        m.terminal->textInput(QStringLiteral("echo %1-$((6*7))\r").arg(marker).toStdU32String());
        return QTest::qWaitFor([&] { return screen(m).contains(marker + "-42"); }, 60000);
    }
};

TEST_F(HostsEndToEndTest, SaveAndConnectOpensAWorkingShellDirectAndThroughTwoJumpHosts) {
    SshdFixture direct;
    REQUIRE_SSHD(direct);
    auto *add = form();
    fillSsh(add->state, "direct", direct);
    runTask(add->saveHost(true));
    auto *logic = termLogic();
    ASSERT_EQ(logic->state.terms.size(), 1u);
    auto first = *logic->state.terms.get(logic->state.currentKey());
    EXPECT_EQ(first->host->id, idOf("direct"));
    ASSERT_TRUE(runs(*first, "direct")) << screen(*first).toStdString();

    // The target is reachable only through the two hops.
    SshdFixture target;
    REQUIRE_SSHD(target);
    SshdFixture jump2({.permitOpen = {QStringLiteral("127.0.0.1:%1").arg(target.port())}});
    REQUIRE_SSHD(jump2);
    SshdFixture jump1({.permitOpen = {QStringLiteral("127.0.0.1:%1").arg(jump2.port())}});
    REQUIRE_SSHD(jump1);
    for (auto [name, d] : {std::pair{"hop1", &jump1}, std::pair{"hop2", &jump2}}) {
        add = form();
        fillSsh(add->state, name, *d);
        runTask(add->saveHost(false));
    }
    add = form();
    fillSsh(add->state, "behind", target);
    add->state.jumpHostIds.assign({idOf("hop1"), idOf("hop2")});
    runTask(add->saveHost(true));
    ASSERT_EQ(logic->state.terms.size(), 2u);
    auto second = *logic->state.terms.get(logic->state.currentKey());
    EXPECT_EQ(second->host->id, idOf("behind"));
    ASSERT_TRUE(runs(*second, "chained")) << screen(*second).toStdString();
    // The screen was cleared for the shell; the servers' logs show the path taken.
    EXPECT_TRUE(jump2.log().contains(QStringLiteral("127.0.0.1 port %1").arg(target.port())));
    EXPECT_TRUE(jump1.log().contains(QStringLiteral("127.0.0.1 port %1").arg(jump2.port())));
}

TEST_F(HostsEndToEndTest, SaveAndConnectButtonOfTheDialogOpensAWorkingShell) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    auto *top = new QWidget;
    top->resize(1300, 800);
    top->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    QDialog *dialog = openHostDialog(QString());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Typed into the form's fields as a user would.
    const std::vector<std::pair<const char *, QString>> fields{
        {"name", "typed"},
        {"ipAddress", "127.0.0.1"},
        {"port", QString::number(d.port())},
        {"username", SshdFixture::user()},
        {"password", SshdFixture::password()},
    };
    for (const auto &[name, text] : fields) {
        auto *edit = dialog->findChild<QLineEdit *>(name);
        ASSERT_NE(edit, nullptr) << name;
        edit->clear();
        QTest::keyClicks(edit, text);
        ASSERT_EQ(edit->text(), text) << name;
    }
    auto *page = dialog->findChild<AddPage *>();
    ASSERT_NE(page, nullptr);
    QPushButton *button = page->saveConnectButton();
    ASSERT_EQ(button->text(), "保存并连接");
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);

    auto *logic = termLogic();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic->state.terms.size() == 1u; }, 60000));
    auto m = *logic->state.terms.get(logic->state.currentKey());
    ASSERT_FALSE(idOf("typed").isEmpty());
    EXPECT_EQ(m->host->id, idOf("typed"));
    EXPECT_EQ(m->host->port, d.port());
    ASSERT_TRUE(runs(*m, "dialog")) << screen(*m).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Registry::isRegistered<AddLogic>(); }, 60000)) << "the dialog closed";
    EXPECT_EQ(find<IndexLogic>()->state.currentRoute(), "/term");
}

TEST_F(HostsEndToEndTest, BatchConnectOpensSessionsInTheOrderTicked) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    for (const QString name : {"a", "b", "c"}) {
        auto *add = form();
        fillSsh(add->state, name, d);
        add->state.order.set(QString::number(name.at(0).unicode() - 'a'));
        runTask(add->saveHost(false));
    }
    auto *page = new HostsPage;
    page->resize(1200, 700);
    page->show();
    QCoreApplication::processEvents();
    auto *table = page->table();
    QStringList ticked;
    for (int row : {2, 0, 1}) {
        table->clickCell(row, HostsTableModel::colName, 5); // the checkbox
        ticked << table->model()->hostAt(row)->name;
    }
    table->batchButton()->click();

    auto *logic = termLogic();
    ASSERT_EQ(logic->state.terms.size(), 3u);
    QStringList opened;
    for (const auto &m : logic->state.terms.values()) {
        opened << m->host->name;
    }
    EXPECT_EQ(opened, ticked);
    for (const auto &m : logic->state.terms.values()) {
        ASSERT_TRUE(runs(*m, "batch-" + m->host->name)) << screen(*m).toStdString();
    }
}

} // namespace
} // namespace tolvex::test
