// Renders the terminal page with two main tabs and a split pane, and the
// shortcut overlay, into PNG files (run under a display server, e.g. xvfb-run).
#include "TermFixture.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/GuardedApplication.h"
#include "view/desktop/term/TermPage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QVBoxLayout>

using namespace tolvex;

namespace {

void settleFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

struct Shots : test::TermFixture {
    void TestBody() override {}
    void run(const QString &outDir) {
        SetUp();
        auto web = addSsh("h1", "web-01");
        auto db = addSsh("h2", "db-master");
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

        logic()->createTerm(web, 0);
        logic()->createTerm(db, 0);
        logic()->createTerm(web, 1);
        settleFor(800);
        window->grab().save(QDir(outDir).filePath("term-page-split.png"));

        logic()->showShortcutOverlayWidget();
        settleFor(500);
        window->grab().save(QDir(outDir).filePath("term-shortcut-overlay.png"));
        delete window;
        TearDown();
    }
};

} // namespace

int main(int argc, char **argv) {
    GuardedApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/term");
    QDir().mkpath(outDir);
    Shots shots;
    shots.run(outDir);
    return 0;
}
