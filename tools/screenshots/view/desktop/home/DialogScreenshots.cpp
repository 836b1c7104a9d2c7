// Opens each modal dialog of the application over its home window and takes
// the screen as the display server shows it (run under Xvfb, which has no
// compositing window manager): the add-host dialog, the quick-connect list,
// the host-key question, the close confirmation and the new-features pages.
// For each it checks on the screen's own pixels that the page around the
// panel is dimmed, neither black nor untouched, and exits 1 when one is not.
// Run it with HOME and the current folder empty (the data goes there, and a
// first run shows the new-features pages), with
// TOLVEX_API_BASE=http://127.0.0.1:9 to keep it off the network.
#include "view/desktop/home/FakeHomeServices.h"

#include "GuardedApplication.h"
#include "core/common/registry/Registry.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "session/term/SessionPrompts.h"
#include "session/termpage/TermLogic.h"
#include "view/common/widget/BlurPanelDialog.h"
#include "view/common/widget/NewFeaturesCarousel.h"
#include "view/desktop/home/AppWiring.h"
#include "view/desktop/home/CloseFlow.h"
#include "view/desktop/home/ConfirmOverlay.h"
#include "view/desktop/home/HomePage.h"
#include "view/desktop/home/MyApp.h"
#include "view/desktop/home/Startup.h"
#include "view/desktop/hosts/add/AddPage.h"
#include "view/desktop/term/SessionDialogs.h"
#include "view/desktop/term/TermFeatures.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QToolButton>

#include <cstdio>
#include <functional>

using namespace tolvex;

namespace {

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The window as the display server shows it, not as the widgets would paint it.
QImage screenOf(QWidget *window) {
    const QRect g = window->frameGeometry();
    return window->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
}

bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Outside the panel the page is dimmed by the dialogs' black at 43 %.
bool dimmedAround(const QImage &before, const QImage &shot, const QRect &panel, QTextStream &out) {
    const qreal dim = qAlpha(BlurPanelDialog::kDim) / 255.0;
    bool ok = true;
    const QPoint points[] = {QPoint(panel.left() / 2, panel.center().y()),
                             QPoint((panel.right() + shot.width()) / 2, panel.center().y()),
                             QPoint(panel.center().x(), (panel.bottom() + shot.height()) / 2)};
    for (const QPoint at : points) {
        const QRgb was = before.pixel(at);
        const QRgb seen = shot.pixel(at);
        const QRgb want =
            qRgb(qRound(qRed(was) * (1 - dim)), qRound(qGreen(was) * (1 - dim)), qRound(qBlue(was) * (1 - dim)));
        const bool good = near(seen, want, 8) && !near(seen, was, 2);
        out << "  at " << at.x() << "," << at.y() << ": page #" << QString::number(was & 0xffffff, 16) << " shown #"
            << QString::number(seen & 0xffffff, 16) << (good ? " dimmed" : " NOT DIMMED") << "\n";
        ok = ok && good;
    }
    // The panel is painted down to its bottom edge: neither black nor the dimmed page.
    const QPoint low(panel.center().x(), panel.bottom() - 3);
    const QRgb was = before.pixel(low);
    const QRgb bottom = shot.pixel(low);
    const QRgb dimmedPage =
        qRgb(qRound(qRed(was) * (1 - dim)), qRound(qGreen(was) * (1 - dim)), qRound(qBlue(was) * (1 - dim)));
    const bool painted = !near(bottom, qRgb(0, 0, 0), 2) && !near(bottom, dimmedPage, 2);
    out << "  panel bottom strip #" << QString::number(bottom & 0xffffff, 16) << (painted ? " painted" : " UNPAINTED")
        << "\n";
    return ok && painted;
}

} // namespace

int main(int argc, char **argv) {
    GuardedApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(outDir);
    QTextStream out(stdout);

    StartupHooks hooks = applicationStartupHooks(&app);
    hooks.sendStartupRequest = nullptr;
    hooks.homeServices = [] {
        {
            ScopeGuard noScope(Registry::kNoScope);
            Registry::put<TermLogic>();
        }
        return std::unique_ptr<HomeServices>(std::make_unique<test::FakeHomeServices>());
    };
    MyApp *root = QCoro::waitFor(runStartup(std::move(hooks)));
    QWidget *window = root->window();
    for (const char *name : {"web-01", "db-master", "bastion"}) {
        auto host = std::make_shared<HostModel>();
        host->id = QString::fromLatin1(name);
        host->name = QString::fromLatin1(name);
        host->ipAddress = QStringLiteral("192.0.2.11");
        host->username = QStringLiteral("root");
        host->groupId = QStringLiteral("default");
        host->encoding = QStringLiteral("utf-8");
        QCoro::waitFor(Registry::find<HostServiceLogic>()->addHost(host));
    }
    settle(800);

    struct Shot {
        const char *file;
        std::function<void()> prepare; // the page under it
        std::function<void()> open;
        std::function<QWidget *()> find;       // the open dialog
        std::function<QRect(QWidget *)> panel; // its panel, in the window
        std::function<void(QWidget *)> close;
    };
    auto blurPanel = [window](QWidget *d) {
        auto *p = static_cast<BlurPanelDialog *>(d);
        return QRect(p->mapTo(window, p->panelRect().topLeft()), p->panelRect().size());
    };
    auto reject = [](QWidget *d) { static_cast<QDialog *>(d)->reject(); };
    auto dialogOf = [window]<class T>(T *) -> QWidget * {
        for (T *d : window->findChildren<T *>()) {
            if (d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    };
    const SessionPrompts prompts = sessionDialogs();
    HostKeyQuestion question;
    question.host = QStringLiteral("192.0.2.11");
    question.port = 22;
    question.key = {QStringLiteral("ssh-ed25519"), QStringLiteral("AAAA"),
                    QStringLiteral("SHA256:q5mK0tJ8vX1cR7bWnE2aLz4hY6uP9sD3fG0jH8kQwTo")};
    question.status = HostKeyStatus::Changed;
    question.storedFingerprint = QStringLiteral("SHA256:b3NkYXRhYmFzZW1hc3RlcmtleXdhc2hlcmViZWZvcmU");
    std::optional<QCoro::Task<HostKeyDecision>> asking;
    const std::vector<Shot> shots{
        {"dialog-add-host.png", [] {}, [] { openHostDialog(QString()); },
         [&] { return dialogOf(static_cast<BlurPanelDialog *>(nullptr)); }, blurPanel, reject},
        {"dialog-quick-connect.png", [] { Registry::find<IndexLogic>()->navigate(QStringLiteral("/term")); },
         [&] {
             for (QToolButton *b : window->findChildren<QToolButton *>(QStringLiteral("addButton"))) {
                 if (b->isVisible()) {
                     b->click();
                     break;
                 }
             }
         },
         [&] { return dialogOf(static_cast<BlurPanelDialog *>(nullptr)); }, blurPanel, reject},
        {"dialog-host-key.png", [] { Registry::find<IndexLogic>()->navigate(QStringLiteral("/hosts")); },
         [&] { asking.emplace(prompts.verifyHostKey(question)); },
         [&] { return dialogOf(static_cast<HostKeyDialog *>(nullptr)); }, blurPanel, reject},
        {"dialog-new-features.png", [] {}, [] { NewFeaturesCarousel::show(termNewFeatures(), {}); },
         [&] { return dialogOf(static_cast<NewFeaturesCarousel *>(nullptr)); }, blurPanel, reject},
        {"dialog-close.png", [] {}, [window] { window->close(); }, // held back: asks first
         [&] { return dialogOf(static_cast<ConfirmOverlay *>(nullptr)); },
         [window](QWidget *d) {
             auto *c = static_cast<ConfirmOverlay *>(d);
             return QRect(c->mapTo(window, c->panelRect().topLeft()), c->panelRect().size());
         },
         [](QWidget *d) { static_cast<ConfirmOverlay *>(d)->cancelButton()->click(); }},
    };

    bool allDimmed = true;
    for (const Shot &s : shots) {
        s.prepare();
        settle(600);
        const QImage before = screenOf(window);
        s.open();
        settle(900); // the opening animations end
        QPointer<QWidget> dialog = s.find();
        out << s.file << ":\n";
        if (!dialog) {
            out << "  no dialog open\n";
            allDimmed = false;
            continue;
        }
        // A fade-in holds an effect on the dialog until it ends.
        QElapsedTimer fading;
        fading.start();
        while (dialog && dialog->graphicsEffect() && fading.elapsed() < 30000) {
            settle(50);
        }
        out << "  faded in after " << fading.elapsed() << " ms more\n";
        settle(200);
        const QImage shot = screenOf(window);
        shot.save(QDir(outDir).filePath(QString::fromLatin1(s.file)));
        const bool inWindow = !dialog->isWindow() && dialog->window() == window;
        out << "  " << (inWindow ? "inside the window" : "A WINDOW OF ITS OWN") << "\n";
        const bool dimmed = dimmedAround(before, shot, s.panel(dialog), out);
        allDimmed = allDimmed && inWindow && dimmed;
        s.close(dialog);
        settle(400);
        // No event loop runs here: what the dialog left for deletion goes now
        // (a host-key dialog counts as an open prompt for as long as it lives).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    out.flush();
    delete root;
    return allDimmed ? 0 : 1;
}
