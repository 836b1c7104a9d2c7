// Renders a session pane with the command-hint popup into a PNG file (run
// under a display server, e.g. xvfb-run).
#include "support/Windows.h"
#include "view/desktop/term/term_widget/TermViewFixture.h"

#include "ShotsMain.h"

#include "core/common/theme/CustomAppTheme.h"
#include "view/desktop/home/ConfirmOverlay.h"
#include "view/desktop/term/widget/command_hint/CommandHintPopup.h"

#include <QDir>
#include <QElapsedTimer>

using namespace tolvex;
using tolvex::test::settleFor;

namespace {

// Plays a scripted terminal session in a live TermWidget and grabs it twice: with hints requested
// by typing, then after the connection state becomes Disconnected. The fixture runs outside a test
// runner, so run() calls SetUp() and TearDown() itself and TestBody() is an empty override. Pauses
// between steps give the interface time to catch up before the next key or grab.
struct Shots : test::TermViewFixture {
    void TestBody() override {}
    void run(const QString &outDir) {
        SetUp();
        setSetting("term_command_tips", true);
        const AppLook look = CustomAppTheme::current();
        qApp->setPalette(look.palette);
        qApp->setFont(look.font);
        qApp->setStyleSheet(look.styleSheet);

        auto s = addSession();
        // Both entries begin with the "ls" typed below, so the history holds matches for that
        // input.
        s->history.assign({"ls -la /var/log", "ls -lh --sort=size"});
        auto *w = new TermWidget(PaneIndex::Main);
        w->resize(900, 560);
        w->show();
        settleFor(300);
        // The last line has no line break, which leaves the cursor right after the prompt, where
        // the "ls" written later lands.
        s->terminal->write(U"Welcome to Debian GNU/Linux 12 (bookworm)\r\n\r\n"
                           U"Last login: Tue Dec 15 09:12:44 2026 from 192.168.1.20\r\n"
                           U"\x1b[32mroot@web-01\x1b[0m:\x1b[34m~\x1b[0m# uptime\r\n"
                           U" 13:24:01 up 12 days,  3:41,  1 user,  load average: 0.08, 0.03, 0.01\r\n"
                           U"\x1b[32mroot@web-01\x1b[0m:\x1b[34m~\x1b[0m# ");
        settleFor(200);
        QTest::keyClicks(w->terminalView(), "ls");
        // No remote echo here: show what the shell would have echoed.
        s->terminal->write(U"ls");
        settleFor(300);
        QTest::keyClick(w->terminalView(), Qt::Key_Down);
        settleFor(500);
        w->grab().save(QDir(outDir).filePath("term-hint-popup.png"));
        QTest::keyClick(w->terminalView(), Qt::Key_Escape);
        s->connectionState.set(TermModel::Disconnected);
        settleFor(300);
        w->grab().save(QDir(outDir).filePath("term-disconnected.png"));
        // The widget has no parent to free it, and it must go before TearDown() ends the fixture
        // it was built on.
        delete w;
        TearDown();
    }
};

} // namespace

int main(int argc, char **argv) { return tolvex::screenshots::runShots<Shots>(argc, argv, "docs/term"); }
