// Renders the port-forwarding dialog and the highlight rules page with a few
// rules into PNG files (offscreen or under a display server).
#include "support/Windows.h"
#include "support/StoreFixture.h"

#include "core/common/theme/CustomAppTheme.h"
#include "ShotsMain.h"
#include "core/logic/stores/forward/ForwardServiceLogic.h"
#include "core/logic/stores/highlight/HighlightServiceLogic.h"
#include "emulator/core/Terminal.h"
#include "session/term/TermModel.h"
#include "view/desktop/setting/HighlightSettingsPage.h"
#include "view/desktop/term/tunnel/TunnelWidget.h"

#include <QDialog>
#include <QDir>

using namespace tolvex;
using tolvex::test::settleFor;

namespace {

// Fills the stores with sample forwarding and highlight rules, then opens the two dialogs in turn
// and grabs each one. The rules go in before either dialog is shown, so the stores are already
// filled when the dialogs open. As run() is called directly, it brackets the work with SetUp() and
// TearDown() itself, and whatever it creates in between has to be released before the end.
struct Shots : test::StoreFixture {
    void TestBody() override {}
    void run(const QString &outDir) {
        SetUp();
        auto rule = [](const char *uuid, const char *type, const char *name, const char *localPort,
                       const char *remotePort, bool running) {
            auto f = std::make_shared<ForwardModel>();
            f->uuid = uuid;
            // Same id as the host passed to makeHost() below; change both together, or the rules
            // no longer belong to the host of the session shown.
            f->hostUUID = "db";
            f->type = type;
            f->name = QString::fromUtf8(name);
            f->localIP = "127.0.0.1";
            f->localPort = localPort;
            f->remoteHost = "127.0.0.1";
            f->remotePort = remotePort;
            f->isRunning = running;
            return f;
        };
        test::runTask(find<ForwardServiceLogic>()->addForward(rule("a", "0", "MySQL", "3307", "3306", true)));
        // Contrasts with the rule above: "a" has a name and is marked running, while this one has
        // an empty name and is not running.
        test::runTask(find<ForwardServiceLogic>()->addForward(rule("b", "1", "", "8080", "18080", false)));
        auto hl = [](const char *id, const char *name, const char *regex, const char *color) {
            auto r = std::make_shared<HighlightModel>();
            r->id = id;
            r->name = QString::fromUtf8(name);
            r->regex = regex;
            r->color = color;
            r->createdAt = DateTime::now();
            return r;
        };
        test::runTask(find<HighlightServiceLogic>()->addHighlight(hl("e1", "错误", "error|failed", "#E53935")));
        test::runTask(find<HighlightServiceLogic>()->addHighlight(hl("e2", "警告", "warn(ing)?", "80F59E0B")));
        // The three rules write their color differently: "#E53935" has a hash, "80F59E0B" is eight
        // hex digits without one, and "red" is a word, used under a name that means "invalid
        // color".
        test::runTask(find<HighlightServiceLogic>()->addHighlight(hl("e3", "无效颜色", "todo", "red")));

        const AppLook look = CustomAppTheme::current();
        qApp->setPalette(look.palette);
        qApp->setFont(look.font);
        qApp->setStyleSheet(look.styleSheet);
        auto *window = new QWidget;
        window->resize(1300, 900);
        window->setAutoFillBackground(true);
        window->show();
        settleFor(300);

        auto host = test::makeHost("db", "db", "127.0.0.1");
        auto session = std::make_shared<TermModel>(std::make_shared<emu::Terminal>(1000), host, "key&&db", nullptr);
        // The dialog is grabbed through the returned pointer, so this call has to return while the
        // dialog is still open.
        QDialog *tunnel = showTunnelDialog(session);
        settleFor(600);
        tunnel->grab().save(QDir(outDir).filePath("tunnel-dialog.png"));
        tunnel->close();
        settleFor(200);

        QDialog *highlights = showHighlightSettings();
        settleFor(600);
        highlights->grab().save(QDir(outDir).filePath("highlight-page.png"));
        highlights->close();
        settleFor(200);
        delete window;
        // Drops this function's reference to the session before TearDown(), so the local pointer
        // does not keep the model alive past the fixture.
        session.reset();
        TearDown();
    }
};

} // namespace

int main(int argc, char **argv) { return tolvex::screenshots::runShots<Shots>(argc, argv); }
