// Renders the built-in editor and the recordings viewer over a window into
// PNG files (offscreen or under a display server).
#include "support/RunTask.h"
#include "support/TempHome.h"
#include "support/Windows.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/logic/term/TermRecorder.h"
#include "view/common/widget/BlurPanelDialog.h"
#include "view/desktop/term/side/SideWindows.h"
#include "view/desktop/term/side/TermEditor.h"
#include "view/desktop/term/side/TermLog.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

using namespace tolvex;
using tolvex::test::settleFor;

int main(int argc, char **argv) {
    test::TempHome home;
    QApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const AppLook look = CustomAppTheme::current();
    qApp->setPalette(look.palette);
    qApp->setFont(look.font);
    qApp->setStyleSheet(look.styleSheet);

    auto *window = new QWidget;
    window->resize(1300, 900);
    window->setAutoFillBackground(true);
    window->show();
    settleFor(300);

    const QString script = QDir(home.path()).filePath("deploy.sh");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write("#!/usr/bin/env bash\n"
            "# Deploys the service and restarts it\n"
            "set -euo pipefail\n\n"
            "APP_DIR=\"/opt/app\"\n"
            "for host in web1 web2; do\n"
            "    echo \"部署到 $host\"\n"
            "    rsync -az ./dist/ \"$host:$APP_DIR\"\n"
            "    ssh \"$host\" 'systemctl restart app'\n"
            "done\n");
    f.close();
    openTermEditor(script, window);
    settleFor(400);
    auto *editorPanel = window->findChild<BlurPanelDialog *>();
    auto *editor = editorPanel->findChild<TermEditor *>();
    editor->searchButton()->click();
    editor->searchField()->setText("host");
    editor->findNext();
    editor->findNext();
    settleFor(400);
    window->grab().save(QDir(outDir).filePath("term-editor.png"));
    editorPanel->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settleFor(200);

    for (int i = 0; i < 3; ++i) {
        const QDateTime start(QDate(2024, 5, 10 + i), QTime(9, 30, 12));
        TermRecorder recorder(TermRecorder::recordingName(start, i == 2 ? "10.0.0.5" : "192.168.1.20"));
        test::runTask(recorder.start());
        recorder.write("tolvex@web1:~$ ls -l --color\r\n");
        recorder.write(
            "total 8\r\n\x1b[1;34mdrwxr-xr-x\x1b[0m 2 tolvex tolvex 4096 May 10 09:30 \x1b[1;34mdist\x1b[0m\r\n");
        recorder.write("-rw-r--r-- 1 tolvex tolvex  220 May 10 09:30 \x1b[32mdeploy.sh\x1b[0m\r\n");
        recorder.write("tolvex@web1:~$ \x1b[31merror\x1b[0m: nothing to do\r\n");
        recorder.write("\x1b[H\x1b[2J");
        recorder.write(
            "\r\ntolvex@web1:~$ uptime\r\n 09:31:02 up 12 days,  3:04,  1 user,  load average: 0.08, 0.03, 0.01\r\n"
            "tolvex@web1:~$ ");
        test::runTask(recorder.stop());
    }
    openTermLog(window);
    settleFor(400);
    auto *logPanel = window->findChild<BlurPanelDialog *>();
    auto *log = logPanel->findChild<TermLog *>();
    log->showRecording(log->files().first());
    settleFor(600);
    window->grab().save(QDir(outDir).filePath("term-log.png"));
    logPanel->reject();
    settleFor(200);
    delete window;
    return 0;
}
