// Pictures of the shared looks over a plain page (not a test: run under
// xvfb-run): a process's details sheet with a coloured snackbar, a snackbar at
// the top, and input fields in their border states.
// look_screenshots <out-folder>
#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/model/supervisory_models/TopProcesses.h"
#include "view/common/widget/InputError.h"
#include "view/common/widget/Snackbar.h"
#include "view/desktop/term/widget/monitor/ProcessDetailsSheet.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

using namespace tolvex;

namespace {

bool save(QWidget &w, const QString &file) {
    QTest::qWait(400); // the sheet and bars settle
    const bool ok = w.grab().save(file);
    std::printf("%s: %s\n", qPrintable(file), ok ? "saved" : "NOT SAVED");
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);
    for (const bool dark : {false, true}) {
        mainThemeModel().set(dark ? 1 : 0); // what the painters ask for
        const AppLook look = dark ? CustomAppTheme::darkTheme() : CustomAppTheme::lightTheme();
        app.setPalette(look.palette);
        app.setStyleSheet(look.styleSheet);
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");

        QWidget window;
        window.resize(900, 700);
        auto *column = new QVBoxLayout(&window);
        for (int i = 0; i < 12; ++i) {
            column->addWidget(new QLabel(QStringLiteral("nginx: worker process  %1  www-data").arg(1000 + i), &window));
        }
        window.show();
        QTest::qWaitForWindowExposed(&window);

        TopProcess p;
        p.pid = 4242;
        p.name = QStringLiteral("nginx");
        p.cpu = 12.5;
        p.mem = 3.1;
        p.user = QStringLiteral("www-data");
        p.state = QStringLiteral("S");
        p.threads = 4;
        p.ppid = 1;
        p.exe = QStringLiteral("/usr/sbin/nginx");
        p.cmd64 = QStringLiteral("bmdpbng6IHdvcmtlciBwcm9jZXNz");
        auto *sheet = new ProcessDetailsSheet(nullptr, p, ProcessDetailsSheet::sessionKiller(), &window);
        sheet->open();
        Snackbar::show(QStringLiteral("复制成功"), QStringLiteral("信息已复制到剪贴板"), 5000, &window,
                       look.colors.primary);
        save(window, dir + QStringLiteral("/details-sheet") + suffix);
        sheet->close();

        Snackbar::show(QStringLiteral("错误"), QStringLiteral("分组中还有笔记，无法删除"), 5000, &window, QColor(),
                       Snackbar::Edge::top);
        save(window, dir + QStringLiteral("/snackbar-top") + suffix);

        QWidget fields;
        fields.resize(360, 260);
        auto *form = new QVBoxLayout(&fields);
        auto *enabled = new QLineEdit(QStringLiteral("enabled"), &fields);
        auto *focused = new QLineEdit(QStringLiteral("focused"), &fields);
        auto *error = new QLineEdit(QStringLiteral("error"), &fields);
        auto *disabled = new QLineEdit(QStringLiteral("disabled"), &fields);
        disabled->setEnabled(false);
        for (QLineEdit *f : {enabled, focused, error, disabled}) {
            form->addWidget(f);
        }
        setInputError(error, true);
        fields.show();
        QTest::qWaitForWindowExposed(&fields);
        fields.activateWindow();
        focused->setFocus();
        save(fields, dir + QStringLiteral("/input-borders") + suffix);
    }
    return 0;
}
