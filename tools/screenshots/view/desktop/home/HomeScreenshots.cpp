// Renders the home window in a dark and a light theme, with the side menu open
// and collapsed, into PNG files (run under a display server, e.g. Xvfb). The
// application's own start-up runs with its pages and stores over a data folder
// in the current directory (run it from an empty one); only the notice comes
// from a stand-in. TOLVEX_API_BASE=http://127.0.0.1:9 keeps it off the network.
#include "view/desktop/home/FakeHomeServices.h"

#include "core/common/registry/Registry.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/common/theme/TermTheme.h"
#include "GuardedApplication.h"
#include "core/logic/pages/ai/AiLogic.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "session/termpage/TermLogic.h"
#include "view/desktop/home/AppWiring.h"
#include "view/desktop/home/HomePage.h"
#include "view/desktop/home/MyApp.h"
#include "view/desktop/home/Startup.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

using namespace tolvex;

namespace {

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace

int main(int argc, char **argv) {
    GuardedApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(outDir);

    StartupHooks hooks = applicationStartupHooks(&app);
    hooks.sendStartupRequest = nullptr;
    hooks.homeServices = [] {
        {
            // As the application's own hook: the terminal page's controller lives for the run.
            ScopeGuard noScope(Registry::kNoScope);
            Registry::put<TermLogic>();
        }
        auto fake = std::make_unique<test::FakeHomeServices>();
        fake->noticeAnswer =
            QVariantMap{{"success", true},
                        {"data", QVariantMap{{"id", 7},
                                             {"title", QStringLiteral("新版本发布")},
                                             {"content", QStringLiteral("支持串口会话与端口转发，欢迎体验。")},
                                             {"url", QStringLiteral("https://example.com/notes")}}}};
        return std::unique_ptr<HomeServices>(std::move(fake));
    };
    MyApp *root = QCoro::waitFor(runStartup(std::move(hooks)));
    auto *index = Registry::find<IndexLogic>();
    struct Saved {
        const char *name, *address, *remark;
    };
    const Saved saved[] = {{"web-01", "192.0.2.11", "前端 nginx"},
                           {"db-master", "192.0.2.21", "MySQL 主库"},
                           {"bastion", "198.51.100.5", ""}};
    for (const Saved &h : saved) {
        auto host = std::make_shared<HostModel>();
        host->id = QString::fromLatin1(h.name);
        host->name = QString::fromLatin1(h.name);
        host->ipAddress = QString::fromLatin1(h.address);
        host->remark = QString::fromUtf8(h.remark);
        host->username = QStringLiteral("root");
        host->groupId = QStringLiteral("default");
        host->encoding = QStringLiteral("utf-8");
        QCoro::waitFor(Registry::find<HostServiceLogic>()->addHost(host));
    }

    auto shoot = [&](const QString &theme, bool menuOpen, const QString &file) {
        TermTheme::currentThemeName().set(theme);
        index->state.menuWidth.set(menuOpen ? IndexState::kMenuOpen : IndexState::kMenuHidden);
        settle(600);
        root->window()->grab().save(QDir(outDir).filePath(file));
    };
    shoot(QStringLiteral("One Dark"), true, QStringLiteral("home-dark-menu-open.png"));
    shoot(QStringLiteral("Dracula"), false, QStringLiteral("home-dark-menu-collapsed.png"));
    shoot(QStringLiteral("Nord Light"), true, QStringLiteral("home-light-menu-open.png"));
    shoot(QStringLiteral("Material Light"), false, QStringLiteral("home-light-menu-collapsed.png"));
    Registry::find<AiLogic>()->state.panelVisible.set(true);
    shoot(QStringLiteral("One Dark"), true, QStringLiteral("home-dark-assistant.png"));
    auto &messages = Registry::find<AiLogic>()->state.messages;
    messages.append({AiMessage::Role::user, QStringLiteral("怎么查看哪个进程占用了 8080 端口？")});
    messages.append(
        {AiMessage::Role::assistant,
         QStringLiteral("可以用 `ss` 或 `lsof` 查看：\n\n```bash\nss -lntp | grep :8080\nlsof -i :8080\n```\n\n"
                        "- `-l` 只列出监听中的端口\n- `-p` 显示进程名和 PID\n\n"
                        "找到 PID 后，可以用 **kill PID** 结束它。")});
    Registry::find<AiLogic>()->state.dockedRight.set(true);
    shoot(QStringLiteral("One Dark"), true, QStringLiteral("assistant-panel.png"));
    Registry::find<AiLogic>()->state.dockedRight.set(false);
    Registry::find<AiLogic>()->state.panelVisible.set(false);
    root->window()->close(); // held back: asks first
    shoot(QStringLiteral("One Dark"), true, QStringLiteral("home-close-dialog.png"));
    delete root;
    return 0;
}
