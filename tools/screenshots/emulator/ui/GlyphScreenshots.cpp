// Replays recorded program output (ls, htop, vim from the corpus) and a sheet
// of glyph cases into 80x24 terminal views with the default fonts, and saves
// them side by side as one PNG (the path is the first argument). Runs
// offscreen unless QT_QPA_PLATFORM says otherwise.
#include "emulator/core/Terminal.h"
#include "emulator/ui/RenderTerminal.h"
#include "emulator/ui/TerminalView.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace tolvex::emu;

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 24;

// Digits and signs in SGR colours, bold beside regular, combining marks,
// emoji, and rows of one background colour.
std::string glyphSheet() {
    std::string s;
    s += "\x1b[1mDigits and signs in colour, regular then bold\x1b[0m\r\n";
    s += "\x1b[31m0123456789 #*\x1b[0m  \x1b[1;31m0123456789 #*\x1b[0m\r\n";
    s += "\x1b[32m0123456789 #*\x1b[0m  \x1b[1;32m0123456789 #*\x1b[0m\r\n";
    s += "\x1b[34m0123456789 #*\x1b[0m  \x1b[1;34m0123456789 #*\x1b[0m\r\n";
    s += "\x1b[33mregular text\x1b[0m  \x1b[1;33mbold text\x1b[0m  \x1b[1m中文粗体\x1b[0m 中文常规\r\n\r\n";
    s += "\x1b[1mCombining marks\x1b[0m\r\n";
    s += "cafe\xcc\x81  e\xcc\x81 n\xcc\x83 a\xcc\x88 o\xcc\x82 u\xcc\x8a  (e, n, a, o, u + mark)\r\n\r\n";
    s += "\x1b[1mEmoji (only where text fonts have none)\x1b[0m\r\n";
    s += "\xf0\x9f\x98\x80 \xf0\x9f\x9a\x80 \xe2\x9c\x85  price: 42 # 7 * 3\r\n\r\n";
    s += "\x1b[1mRows of one background colour\x1b[0m\r\n";
    for (int i = 0; i < 8; ++i)
        s += "\x1b[44m" + std::string(kColumns, ' ') + "\x1b[0m";
    return s;
}

std::string readFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return f.readAll().toStdString();
}

QImage shoot(const std::string &bytes) {
    auto terminal = std::make_shared<Terminal>(1000);
    TerminalView view(terminal);
    TerminalStyle style;
    style.fontSize = 16; // 19.2 px lines: a fractional row height
    view.setTextStyle(style);
    const QSizeF cell = view.renderTerminal().cellSize();
    view.resize(int(std::ceil(cell.width() * kColumns)) + 1, int(std::ceil(cell.height() * kRows)) + 1);
    view.show();
    QApplication::processEvents();
    if (terminal->width() != kColumns || terminal->height() != kRows) {
        std::fprintf(stderr, "grid is %d x %d, not %d x %d\n", terminal->width(), terminal->height(), kColumns, kRows);
        std::exit(1);
    }
    terminal->writeUtf8(bytes);
    QApplication::processEvents();
    return view.grab().toImage();
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("glyphs.png");
    const QString corpus = QStringLiteral(TOLVEX_CORPUS_DIR);

    struct Panel {
        QString title;
        QImage image;
    };
    const std::vector<Panel> panels = {
        {QStringLiteral("ls --color"), shoot(readFile(corpus + QStringLiteral("/ls.80x24.bin")))},
        {QStringLiteral("htop"), shoot(readFile(corpus + QStringLiteral("/htop.80x24.bin")))},
        {QStringLiteral("vim"), shoot(readFile(corpus + QStringLiteral("/vim.80x24.bin")))},
        {QStringLiteral("glyphs"), shoot(glyphSheet())},
    };

    constexpr int kCaption = 22;
    constexpr int kGap = 8;
    const QSize one = panels.front().image.size();
    QImage sheet(2 * one.width() + 3 * kGap, 2 * (one.height() + kCaption) + 3 * kGap, QImage::Format_RGB32);
    sheet.fill(QColor(0x50, 0x50, 0x50));
    QPainter p(&sheet);
    p.setPen(Qt::white);
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const int x = kGap + int(i % 2) * (one.width() + kGap);
        const int y = kGap + int(i / 2) * (one.height() + kCaption + kGap);
        p.drawText(QRect(x, y, one.width(), kCaption), Qt::AlignLeft | Qt::AlignVCenter, panels[i].title);
        p.drawImage(QPoint(x, y + kCaption), panels[i].image);
    }
    p.end();
    if (!sheet.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}
