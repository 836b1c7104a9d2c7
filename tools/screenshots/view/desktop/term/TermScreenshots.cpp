// Renders the terminal page with two main tabs and a split pane on live
// loopback sessions, a hint popup, and the shortcut overlay, into PNG files
// (run under a display server, e.g. xvfb-run, with the sshd test user made).
#include "support/Windows.h"
#include "view/desktop/term/TermFixture.h"

#include "ShotsMain.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/logic/pages/command_hint/ShortcutCommands.h"
#include "core/logic/pages/command_hint/ShortcutSearchService.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "emulator/ui/TerminalView.h"
#include "support/SshdFixture.h"
#include "view/desktop/home/ConfirmOverlay.h"
#include "view/desktop/term/TermPage.h"
#include "view/desktop/term/TermWidget.h"

#include <QTest>

#include <QDir>
#include <QElapsedTimer>
#include <QVBoxLayout>

using namespace tolvex;
using tolvex::test::settleFor;

namespace {

struct Shots : test::TermFixture {
    void TestBody() override {}
    void run(const QString &outDir) {
        SetUp();
        test::SshdFixture sshd;
        QString why;
        if (!sshd.start(&why)) {
            qFatal("sshd: %s", qPrintable(why));
        }
        logic()->sessionEnvironment.pauses = {0, 0, 0};
        logic()->sessionEnvironment.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        logic()->sessionEnvironment.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
            co_return HostKeyDecision::AcceptOnce;
        };
        auto live = [&](const QString &id, const QString &name) {
            auto h = test::makeHost(id, name, QStringLiteral("127.0.0.1"));
            h->port = sshd.port();
            h->username = test::SshdFixture::user();
            h->password = test::SshdFixture::password();
            test::runTask(find<HostServiceLogic>()->addHost(h));
            return find<HostServiceLogic>()->getHostById(id);
        };
        ShortcutSearchService::instance().init(ShortcutCommands::defaultShortcutCommands());
        auto web = live("h1", "web-01");
        auto db = live("h2", "db-master");
        test::runTask(find<ConfigServiceLogic>()->updateConfig("term_command_tips", true));
        addSerial("h3", "console");

        const AppLook look = CustomAppTheme::current();
        qApp->setPalette(look.palette);
        qApp->setFont(look.font);
        qApp->setStyleSheet(look.styleSheet);

        auto *window = new QWidget;
        window->resize(1300, 800);
        window->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new TermPage);
        window->show();
        settleFor(300);
        window->grab().save(QDir(outDir).filePath("term-page-empty.png"));

        logic()->createTerm(web, PaneIndex::Main);
        logic()->createTerm(db, PaneIndex::Main);
        logic()->createTerm(web, PaneIndex::Split);
        settleFor(3000);
        for (auto *view : window->findChildren<TermWidget *>()) {
            if (view->index() == PaneIndex::Main) {
                auto *terminal = view->findChild<emu::TerminalView *>();
                QTest::keyClicks(terminal, "ls");
                settleFor(600);
                QTest::keyClick(terminal, Qt::Key_Down);
            }
        }
        settleFor(600);
        window->grab().save(QDir(outDir).filePath("term-page-split.png"));

        logic()->showShortcutOverlayWidget();
        settleFor(500);
        window->grab().save(QDir(outDir).filePath("term-shortcut-overlay.png"));
        delete window;
        TearDown();
    }
};

} // namespace

int main(int argc, char **argv) { return tolvex::screenshots::runShots<Shots>(argc, argv, "docs/term"); }
