// Renders the hosts page with a few hosts and every tab of the host dialog
// into PNG files (run under a display server, e.g. xvfb-run).
#include "support/Windows.h"
#include "view/desktop/hosts/HostsFixture.h"

#include "core/common/theme/CustomAppTheme.h"
#include "ShotsMain.h"
#include "view/desktop/hosts/HostsPage.h"
#include "view/desktop/hosts/add/AddPage.h"
#include "view/desktop/hosts/add/HostJumpPage.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QVBoxLayout>

using namespace tolvex;
using tolvex::test::settleFor;

namespace {

struct Shots : test::HostsFixture {
    void TestBody() override {}
    void run(const QString &outDir) {
        SetUp();
        auto g1 = test::makeGroup("g1", QStringLiteral("生产环境"));
        g1->color = "FF22C55E";
        auto g2 = test::makeGroup("g2", QStringLiteral("测试环境"));
        g2->color = "FFF59E0B";
        test::runTask(find<GroupServiceLogic>()->addGroup(g1));
        test::runTask(find<GroupServiceLogic>()->addGroup(g2));
        auto cert = test::makeCertificate("k1");
        cert->name = QStringLiteral("deploy-key");
        test::runTask(find<CertificateServiceLogic>()->addCertificate(cert));
        struct Row {
            const char *id, *name, *ip, *group, *remark;
            int ms;
        };
        const Row rows[] = {{"h1", "web-01", "10.0.0.11", "g1", "前端 nginx", 8},
                            {"h2", "db-master", "10.0.0.21", "g1", "MySQL 主库", 75},
                            {"h3", "bastion", "203.0.113.5", "g2", nullptr, 180},
                            {"h4", "build", "10.0.3.9", "gone", "CI runner", -1}};
        for (const auto &r : rows) {
            auto h = test::makeHost(r.id, r.name, r.ip, r.group);
            if (r.remark) {
                h->remark = QString::fromUtf8(r.remark);
            }
            h->lastConnection = DateTime::now();
            addHost(h);
            pingTable[r.ip] = r.ms;
        }
        auto serial = test::makeHost("h5", "console", "", "g2");
        serial->hostType = HostModel::Serial;
        addHost(serial);
        auto chained = std::make_shared<HostModel>(*stored("h4"));
        chained->jumpHostIds = QStringList{"h3", "h1"};
        test::runTask(find<HostServiceLogic>()->updateHost(chained));

        const AppLook look = CustomAppTheme::current();
        qApp->setPalette(look.palette);
        qApp->setFont(look.font);
        qApp->setStyleSheet(look.styleSheet);

        auto *window = new QWidget;
        window->resize(1300, 800);
        window->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new HostsPage);
        window->show();
        settleFor(800);
        window->grab().save(QDir(outDir).filePath("hosts-page.png"));

        QDialog *dialog = openHostDialog("h4");
        const char *names[] = {"basic", "terminal", "jump", "groups", "certificates"};
        for (int i = 0; i < 5; ++i) {
            find<AddLogic>()->changeTab(i);
            settleFor(500);
            dialog->grab().save(QDir(outDir).filePath(QStringLiteral("host-dialog-%1.png").arg(names[i])));
        }
        dialog->reject();
        settleFor(100);
        delete window;
        TearDown();
    }
};

} // namespace

int main(int argc, char **argv) { return tolvex::screenshots::runShots<Shots>(argc, argv); }
