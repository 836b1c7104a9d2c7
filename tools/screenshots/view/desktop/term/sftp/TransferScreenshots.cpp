// Renders the transfer panel with one task of each kind into a PNG file.
#include "session/sftp/FileManager.h"
#include "session/sftp/SftpTransfers.h"
#include "view/desktop/term/widget/sftp/TransferPanel.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>

using namespace tolvex;

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("sftp-transfers.png");
    struct Row {
        int type, status;
        const char *name;
        qint64 done, size;
        const char *error;
    };
    const Row rows[] = {
        {FileManager::Upload, FileManager::Running, "backup-2026-12.tar.gz", 5 * 1024 * 1024, 8 * 1024 * 1024, ""},
        {FileManager::Upload, FileManager::Paused, "photos.zip", 1536, 409600, ""},
        {FileManager::Upload, FileManager::Done, "deploy.sh", 1000, 1000, ""},
        {FileManager::Download, FileManager::Running, "access.log", 734003, 2097152, ""},
        {FileManager::Download, FileManager::Done, "a_b_.txt", 20480, 20480, ""},
        {FileManager::Upload, FileManager::Paused, "report.pdf", 0, 52428,
         "cannot rename /srv/report.pdf.tmp to /srv/report.pdf: permission denied"},
    };
    for (const Row &r : rows) {
        auto t =
            std::make_shared<FileManager>(QString("/home/me/") + r.name, QByteArray("/srv/") + r.name, nullptr, r.type);
        t->status = r.status;
        t->fileSize = r.size;
        t->transferred = r.done;
        t->progress = 100.0 * static_cast<double>(r.done) / static_cast<double>(r.size);
        t->error = QString::fromUtf8(r.error);
        transferQueue().append(t);
    }
    // Over a page of file names, which the panel's backdrop blurs.
    QWidget page;
    page.resize(420, 760);
    page.setAutoFillBackground(true);
    QPalette pal = page.palette();
    pal.setColor(QPalette::Window, QColor(0xf4f5f7));
    page.setPalette(pal);
    auto *names = new QLabel(&page);
    QString listing;
    for (int i = 0; i < 40; ++i) {
        listing += QStringLiteral("drwxr-xr-x  folder-%1   2026-12-%2 10:%3\n").arg(i).arg(1 + i % 28).arg(10 + i);
    }
    names->setText(listing);
    names->setGeometry(8, 0, 412, 760);
    auto *panel = new TransferPanel(&page);
    panel->setGeometry(0, 160, 420, 600);
    page.show();
    QCoreApplication::processEvents();
    return page.grab().save(out) ? 0 : 1;
}
