// Renders a terminal view offscreen with coloured listing output, Chinese
// text and a selection, and saves it as a PNG (the path is the first argument).
#include "emulator/core/Terminal.h"
#include "emulator/ui/RenderTerminal.h"
#include "emulator/ui/TerminalView.h"

#include <QApplication>
#include <QImage>

#include <memory>

using namespace tolvex::emu;

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("terminal-view.png");

    auto terminal = std::make_shared<Terminal>(1000);
    TerminalView view(terminal);
    view.setTheme(TerminalTheme::fromArgb({0xFF528BFF, 0x663E82F7, 0xFFABB2BF, 0xFF282C34, 0xFF3F4451, 0xFFE06C75,
                                           0xFF98C379, 0xFFE5C07B, 0xFF61AFEF, 0xFFC678DD, 0xFF56B6C2, 0xFFD7DAE0,
                                           0xFF5C6370, 0xFFFF7A85, 0xFFB5E890, 0xFFFFD68A, 0xFF7CC3FF, 0xFFDE97F0,
                                           0xFF6FD0DC, 0xFFFFFFFF, 0xFFFFFF2B, 0xFFFFDF5D, 0xFF000000}));
    TerminalStyle style;
    style.fontSize = 15;
    view.setTextStyle(style);
    view.setPadding(QMargins(8, 6, 8, 6));
    view.resize(860, 460);
    view.show();
    view.setFocus();
    QApplication::processEvents();

    const char *output =
        "\x1b[1;32madmin@web-01\x1b[0m:\x1b[1;34m~/projects\x1b[0m$ ls -la --color\r\n"
        "total 48\r\n"
        "drwxr-xr-x  6 admin admin 4096 Mar  3 10:21 \x1b[1;34m.\x1b[0m\r\n"
        "drwxr-xr-x 18 admin admin 4096 Mar  2 18:05 \x1b[1;34m..\x1b[0m\r\n"
        "-rwxr-xr-x  1 admin admin 1832 Mar  3 09:58 \x1b[1;32mdeploy.sh\x1b[0m\r\n"
        "lrwxrwxrwx  1 admin admin   22 Mar  1 14:40 \x1b[1;36mcurrent\x1b[0m -> \x1b[1;34mreleases/2024-03-01\x1b[0m\r\n"
        "-rw-r--r--  1 admin admin 9120 Feb 28 11:12 \x1b[1;31mbackup.tar.gz\x1b[0m\r\n"
        "drwxr-xr-x  2 admin admin 4096 Mar  3 10:20 \x1b[1;34m文档\x1b[0m\r\n"
        "-rw-r--r--  1 admin admin  642 Mar  3 10:21 中文说明.txt\r\n"
        "-rw-r--r--  1 admin admin  311 Mar  2 08:30 \x1b[4mREADME.md\x1b[0m\r\n"
        "\x1b[1;32madmin@web-01\x1b[0m:\x1b[1;34m~/projects\x1b[0m$ cat 中文说明.txt\r\n"
        "服务器维护说明：每周日凌晨 2 点自动备份，\x1b[1;33m请勿\x1b[0m在此期间重启。\r\n"
        "\x1b[1;32madmin@web-01\x1b[0m:\x1b[1;34m~/projects\x1b[0m$ systemctl status nginx | head -3\r\n"
        "\x1b[1;32m●\x1b[0m nginx.service - A high performance web server\r\n"
        "     Loaded: loaded (/lib/systemd/system/nginx.service; \x1b[1;32menabled\x1b[0m)\r\n"
        "     Active: \x1b[1;32mactive (running)\x1b[0m since Sun 2024-03-03 09:12:44 CST\r\n"
        "\x1b[2m# 256 colours:\x1b[0m ";
    terminal->writeUtf8(output);
    std::string ramp;
    for (int i = 0; i < 36; ++i)
        ramp += "\x1b[48;5;" + std::to_string(16 + i * 6) + "m ";
    for (int i = 232; i < 256; i += 2)
        ramp += "\x1b[48;5;" + std::to_string(i) + "m ";
    ramp += "\x1b[0m \x1b[3mitalic\x1b[0m \x1b[9mstrike\x1b[0m \x1b[7m inverse \x1b[0m\r\n";
    terminal->writeUtf8(ramp);
    terminal->writeUtf8("\x1b[1;32madmin@web-01\x1b[0m:\x1b[1;34m~/projects\x1b[0m$ ");
    QApplication::processEvents();

    // Select the Chinese notice line, as a drag would.
    const int row = terminal->buffer().absoluteCursorY() - 6;
    view.renderTerminal().selectCharacters(CellOffset{0, row}, CellOffset{29, row});
    QApplication::processEvents();

    const QImage image = view.grab().toImage();
    if (!image.save(path))
        return 1;
    return 0;
}
