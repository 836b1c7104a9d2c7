// Renders the monitor panel of a live session against the loopback sshd (the
// remote machine is this one) into a PNG file, once every section holds real
// figures and the CPU chart has a few points: a busy command runs in the
// session meanwhile, so the chart and the process table show it. Run under a
// display server (e.g. xvfb-run) with the sshd test user made.
//   monitor_screenshot [file.png]
#include "view/desktop/term/TermFixture.h"

#include "GuardedApplication.h"
#include "core/common/theme/CustomAppTheme.h"
#include "emulator/core/Terminal.h"
#include "emulator/ui/TerminalView.h"
#include "session/term/TermModel.h"
#include "view/common/widget/NewFeaturesCarousel.h"
#include "view/desktop/term/TermPage.h"
#include "view/desktop/term/TermWidget.h"
#include "view/desktop/term/widget/monitor/CpuInfoWidget.h"
#include "view/desktop/term/widget/monitor/ProcessDetailsSheet.h"
#include "view/desktop/term/widget/monitor/ProcessMonitorTable.h"

#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

using namespace tolvex;
using tolvex::test::settleFor;

namespace {

struct MonitorShot : test::TermFixture {
    void TestBody() override {}
    int run(const QString &file) {
        SetUp();
        test::SshdFixture sshd;
        QString why;
        if (!sshd.start(&why)) {
            std::fprintf(stderr, "sshd: %s\n", qPrintable(why));
            return 1;
        }
        logic()->sessionEnvironment.pauses = {0, 0, 0};
        logic()->sessionEnvironment.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        logic()->sessionEnvironment.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
            co_return HostKeyDecision::AcceptOnce;
        };
        featuresShown = QString::fromLatin1(NewFeaturesCarousel::kVersion);
        auto h = test::makeHost(QStringLiteral("live"), QStringLiteral("loopback"), QStringLiteral("127.0.0.1"));
        h->port = sshd.port();
        h->username = test::SshdFixture::user();
        h->password = test::SshdFixture::password();
        test::runTask(find<HostServiceLogic>()->addHost(h));

        const AppLook look = CustomAppTheme::current();
        qApp->setPalette(look.palette);
        qApp->setFont(look.font);
        qApp->setStyleSheet(look.styleSheet);
        auto *window = new QWidget;
        window->resize(1300, 900);
        window->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new TermPage);
        window->show();

        std::shared_ptr<TermModel> m =
            logic()->createTerm(find<HostServiceLogic>()->getHostById("live"), PaneIndex::Main);
        st().rightPanelView.set(0);
        st().rightPanelWidth.set(st().rightPanelFullWidth());
        auto ready = [&] {
            const auto avg = m->cpuHistory().find(QStringLiteral("avg"));
            return m->connectionState() == TermModel::Connected && m->session && m->memory().total &&
                   !m->fileSystemData().fsSize.empty() && !m->topProcesses().top_processes.empty() &&
                   !m->networkStat().networkStat.empty() && !m->networkStat().networkStat[0].history.empty() &&
                   avg != m->cpuHistory().end() && avg->second.size() >= 8;
        };
        bool typed = false;
        QElapsedTimer waited;
        waited.start();
        while (!ready() && waited.elapsed() < 180000) {
            settleFor(200);
            if (!typed && m->session) {
                if (auto *view = window->findChild<TermWidget *>()) {
                    QTest::keyClicks(view->terminalView(), "timeout 25 sha256sum /dev/zero");
                    QTest::keyClick(view->terminalView(), Qt::Key_Return);
                    typed = true;
                }
            }
        }
        if (!ready()) {
            std::fprintf(stderr, "the monitor did not fill in: %s\n",
                         qPrintable(QString::fromStdString(m->terminal->buffer().getTextUtf8())));
            return 1;
        }
        settleFor(1500); // the bars' animations end
        auto *panel = window->findChild<CpuInfoWidget *>();
        if (!panel) {
            std::fprintf(stderr, "no monitor panel\n");
            return 1;
        }
        bool saved = panel->grab().save(file);
        std::printf("%s: %s, %zu disks, %zu processes, %zu CPU points\n", qPrintable(file),
                    saved ? "saved" : "NOT SAVED", m->fileSystemData().fsSize.size(),
                    m->topProcesses().top_processes.size(), m->cpuHistory().find(QStringLiteral("avg"))->second.size());
        // The first process's details sheet over the window.
        if (ProcessDetailsSheet *sheet = panel->processTable()->openDetails(0)) {
            settleFor(500);
            QString sheetFile = file;
            sheetFile.replace(QStringLiteral(".png"), QStringLiteral("-details.png"));
            const bool sheetSaved = window->grab().save(sheetFile);
            std::printf("%s: %s\n", qPrintable(sheetFile), sheetSaved ? "saved" : "NOT SAVED");
            saved = saved && sheetSaved;
            sheet->close();
        }
        logic()->closeTerm(m->termKey);
        delete window;
        TearDown();
        return saved ? 0 : 1;
    }
};

} // namespace

int main(int argc, char **argv) {
    GuardedApplication app(argc, argv);
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/monitor-panel-live.png");
    MonitorShot shot;
    return shot.run(file);
}
