// Renders the status bar under a live loopback session once the probes have
// answered, and the page around it, into PNG files (run under a display
// server, e.g. xvfb-run, with the sshd test user made).
#include "support/Windows.h"
#include "view/desktop/term/TermFixture.h"

#include "ShotsMain.h"

#include "core/common/theme/CustomAppTheme.h"
#include "session/term/TermModel.h"
#include "support/SshdFixture.h"
#include "view/desktop/term/TermPage.h"
#include "view/desktop/term/side/AllCodeSend.h"
#include "view/common/widget/NewDialog.h"
#include "view/common/widget/NewFeaturesCarousel.h"

#include <QDir>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvex;
using tolvex::test::settleFor;

namespace {

struct BarShots : test::TermFixture {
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
        auto h = test::makeHost("h1", "web-01", QStringLiteral("127.0.0.1"));
        h->port = sshd.port();
        h->username = test::SshdFixture::user();
        h->password = test::SshdFixture::password();
        test::runTask(find<HostServiceLogic>()->addHost(h));

        const AppLook look = CustomAppTheme::current();
        qApp->setPalette(look.palette);
        qApp->setFont(look.font);
        qApp->setStyleSheet(look.styleSheet);

        auto *window = new QWidget;
        window->resize(1300, 700);
        window->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new TermPage;
        layout->addWidget(page);
        window->show();
        auto session = logic()->createTerm(find<HostServiceLogic>()->getHostById("h1"), PaneIndex::Main);
        QTest::qWaitFor(
            [&] {
                const auto &net = session->networkStat().networkStat;
                return session->cpuGroup() && session->memory().total && !net.empty() && !net.front().history.empty();
            },
            60000);
        settleFor(700);
        // The new-features dialog of a first run covers the page.
        for (NewFeaturesCarousel *features : window->findChildren<NewFeaturesCarousel *>()) {
            features->reject();
        }
        settleFor(500);
        window->grab().save(QDir(outDir).filePath("status-bar-page.png"));
        QWidget *bar = page->statusBar();
        const QRect area(0, bar->mapTo(window, QPoint()).y() - 40, window->width(), bar->height() + 40);
        window->grab(area).save(QDir(outDir).filePath("status-bar.png"));
        // The batch-send window, as its button opens it.
        QDialog *send = showNewDialog(false, new AllCodeSend, AllCodeSend::kWidth, AllCodeSend::kHeight);
        settleFor(500);
        window->grab().save(QDir(outDir).filePath("all-code-send.png"));
        if (send) {
            send->close();
        }
        settleFor(200);
        delete window;
        TearDown();
    }
};

} // namespace

int main(int argc, char **argv) { return tolvex::screenshots::runShots<BarShots>(argc, argv); }
