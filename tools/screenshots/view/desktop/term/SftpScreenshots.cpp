// Renders the file manager panel with a listing, its item menu and the
// permission dialog into PNG files (offscreen or under a display server).
#include "support/Windows.h"
#include "view/desktop/term/TermFixture.h"

#include "ShotsMain.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/model/sftp/FileListing.h"
#include "emulator/core/Terminal.h"
#include "emulator/core/TerminalController.h"
#include "session/term/TermModel.h"
#include "view/common/widget/NewDialog.h"
#include "view/desktop/term/widget/sftp/SftpFileList.h"
#include "view/desktop/term/widget/sftp/SftpMenus.h"
#include "view/desktop/term/widget/sftp/SftpPermissionDialog.h"
#include "view/desktop/term/widget/sftp/SftpWidget.h"

#include <QDateTime>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

using namespace tolvex;
using tolvex::test::settleFor;

namespace {

struct Shots : test::TermFixture {
    void TestBody() override {}
    void run(const QString &outDir) {
        SetUp();
        const AppLook look = CustomAppTheme::current();
        qApp->setPalette(look.palette);
        qApp->setFont(look.font);
        qApp->setStyleSheet(look.styleSheet);

        auto host = test::makeHost("h1", "web-01", "10.0.0.5");
        auto session = std::make_shared<TermModel>(std::make_shared<emu::Terminal>(), host, "k&&h1_root",
                                                   std::make_shared<emu::TerminalController>());
        session->currentDir.set("/home/deploy");

        auto *window = new QWidget;
        window->resize(380, 760);
        window->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *panel = new SftpWidget(session, window);
        layout->addWidget(panel);
        window->show();
        settleFor(200);

        const qint64 day = QDateTime(QDate(2024, 3, 5), QTime(10, 0)).toSecsSinceEpoch();
        struct Row {
            QByteArray name;
            bool folder;
            qint64 size;
        };
        const std::vector<Row> rows{
            {".", true, 4096},
            {"..", true, 4096},
            {".git", true, 4096},
            {"src", true, 4096},
            {"Report.docx", false, 48213},
            {"backup.tar.gz", false, 73400320},
            {"build.sh", false, 912},
            {"notes.txt", false, 2048},
            {"photo.png", false, 1536000},
            {"server.log", false, 1023},
            {"\xff\xfe-latin1.bin", false, 3221225472},
            {".bashrc", false, 3771},
        };
        std::vector<FileItem> items;
        for (const Row &r : rows) {
            FileItem f;
            f.name = r.name;
            f.type = r.folder ? QStringLiteral("folder") : FileListing::fileType(r.name);
            f.size = r.size;
            f.modifiedSecs = day;
            items.push_back(f);
        }
        FileListing::sort(items);
        session->sftpFiles.assign(items);
        settleFor(300);
        window->grab().save(QDir(outDir).filePath("sftp-panel.png"));

        SftpFileList *list = panel->list();
        const QRect row = list->rowRect(4);
        QMenu *menu = SftpMenus::popup(list, QPoint(row.left() + row.width() / 4, row.center().y()),
                                       SftpMenus::itemEntries(items[4]), [](const QString &) {});
        settleFor(300);
        // The menu is drawn into the window's picture: the window reaches below its last entry.
        const int menuBottom = window->mapFromGlobal(menu->pos()).y() + menu->height();
        if (menuBottom + 16 > window->height()) {
            window->resize(window->width(), menuBottom + 16);
            settleFor(300);
        }
        QPixmap shot = window->grab();
        {
            // The menu is a window of its own: drawn where it opened.
            QPainter p(&shot);
            p.drawPixmap(window->mapFromGlobal(menu->pos()), menu->grab());
        }
        shot.save(QDir(outDir).filePath("sftp-menu.png"));
        menu->close();
        settleFor(200);

        window->resize(560, 760);
        settleFor(300);
        auto *content = new SftpPermissionDialog(QStringLiteral("/home/deploy/build.sh"), 0104755);
        auto *dialog = showNewDialog(true, content, SftpPermissionDialog::kMaxWidth, 460);
        settleFor(400);
        window->grab().save(QDir(outDir).filePath("sftp-permissions.png"));
        dialog->reject();
        settleFor(100);
        delete window;
        TearDown();
    }
};

} // namespace

int main(int argc, char **argv) { return tolvex::screenshots::runShots<Shots>(argc, argv); }
