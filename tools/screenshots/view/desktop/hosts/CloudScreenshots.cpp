// Renders the hosts page with the cloud restore dialog open over it into a
// PNG file (run under a display server, e.g. xvfb-run).
#include "support/Windows.h"
#include "view/desktop/hosts/HostsFixture.h"

#include "ShotsMain.h"
#include "core/common/theme/CustomAppTheme.h"
#include "support/FakeBackups.h"
#include "view/desktop/hosts/HostsPage.h"
#include "view/desktop/hosts/widget/CloudDownload.h"

#include <QDialog>
#include <QDir>
#include <QVBoxLayout>

using namespace tolvex;
using tolvex::test::settleFor;

namespace {

struct Shots : test::HostsFixture {
    void TestBody() override {}
    void run(const QString &outDir) {
        // Read when the box store is first used: the key file, no credential store asked.
        qputenv("TOLVEX_KEYSTORE", "file");
        SetUp();
        test::FakeBackups backups(fake);
        backups.put("v2$x", R"({"hosts":4,"commands":12,"certificates":1,"groups":2,"commandGroups":3,)"
                            R"("notes":6,"noteGroups":2,"forwards":1,"size":3})");
        backups.put("v2$y", R"({"hosts":5,"commands":14,"certificates":1,"groups":2,"commandGroups":3,)"
                            R"("notes":9,"noteGroups":2,"forwards":2,"size":4})");
        backups.put("v2$z", R"({"hosts":5,"commands":15,"certificates":2,"groups":3,"commandGroups":3,)"
                            R"("notes":11,"noteGroups":2,"forwards":2,"size":6})");
        addHost(test::makeHost("h1", "web-01", "10.0.0.11"));
        addHost(test::makeHost("h2", "db-master", "10.0.0.21"));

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
        window->activateWindow();
        settleFor(500);
        QDialog *dialog = CloudDownload::open();
        settleFor(1200);
        window->grab().save(QDir(outDir).filePath("cloud-download.png"));
        dialog->reject();
        settleFor(100);
        delete window;
        TearDown();
    }
};

} // namespace

int main(int argc, char **argv) { return tolvex::screenshots::runShots<Shots>(argc, argv); }
