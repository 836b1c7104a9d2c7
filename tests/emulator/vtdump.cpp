// vtdump: feeds bytes (stdin or a file) to a Terminal and prints the screen.
//   vtdump [--cols N] [--rows N] [--scrollback N] [--chunk N] [--attrs] [--all] [file]
// Prints one line per screen row (trailing blanks trimmed), then "cursor: X,Y"
// (column, row from 0). --attrs adds, per row, each cell's words as
// "fg/bg/flags/content" in hexadecimal. --all prints the scroll-back too.
#include "emulator/core/Terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

using tolvex::emu::BufferLine;
using tolvex::emu::Terminal;

int main(int argc, char **argv) {
    int cols = 80, rows = 24, scrollback = 1000, chunk = 0;
    bool attrs = false, all = false;
    const char *file = nullptr;
    for (int i = 1; i < argc; ++i) {
        auto next = [&]() -> int {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vtdump: %s needs a value\n", argv[i]);
                std::exit(2);
            }
            return std::atoi(argv[++i]);
        };
        if (!std::strcmp(argv[i], "--cols"))
            cols = next();
        else if (!std::strcmp(argv[i], "--rows"))
            rows = next();
        else if (!std::strcmp(argv[i], "--scrollback"))
            scrollback = next();
        else if (!std::strcmp(argv[i], "--chunk"))
            chunk = next();
        else if (!std::strcmp(argv[i], "--attrs"))
            attrs = true;
        else if (!std::strcmp(argv[i], "--all"))
            all = true;
        else if (argv[i][0] == '-' && argv[i][1] != 0) {
            std::fprintf(stderr, "vtdump: unknown option %s\n", argv[i]);
            return 2;
        } else
            file = argv[i];
    }
    // Read whole with fread: a stream iterator would cost more than the
    // emulator this tool is timed on.
    std::FILE *in = stdin;
    if (file && std::strcmp(file, "-") != 0) {
        in = std::fopen(file, "rb");
        if (!in) {
            std::fprintf(stderr, "vtdump: cannot read %s\n", file);
            return 1;
        }
    }
    std::string data;
    char block[1 << 16];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0)
        data.append(block, got);
    const bool failed = std::ferror(in) != 0;
    if (in != stdin)
        std::fclose(in);
    if (failed) {
        std::fprintf(stderr, "vtdump: cannot read %s\n", file ? file : "standard input");
        return 1;
    }

    Terminal term(scrollback);
    term.resize(cols, rows);
    if (chunk <= 0) {
        term.writeUtf8(data);
    } else {
        for (std::size_t off = 0; off < data.size(); off += static_cast<std::size_t>(chunk))
            term.writeUtf8(std::string_view(data).substr(off, static_cast<std::size_t>(chunk)));
    }

    auto &buf = term.buffer();
    const int first = all ? 0 : buf.scrollBack();
    for (int i = first; i < buf.height(); ++i) {
        const BufferLine &line = buf.lines()[i];
        std::cout << line.toUtf8() << '\n';
    }
    std::cout << "cursor: " << buf.cursorX() << ',' << buf.cursorY() << '\n';
    if (attrs) {
        for (int i = first; i < buf.height(); ++i) {
            const BufferLine &line = buf.lines()[i];
            std::cout << "row " << (i - first) << (line.isWrapped ? " wrapped:" : ":");
            char cell[48];
            for (int x = 0; x < line.length(); ++x) {
                std::snprintf(cell, sizeof cell, " %x/%x/%x/%x", line.getForeground(x), line.getBackground(x),
                              line.getAttributes(x), line.getContent(x));
                std::cout << cell;
            }
            std::cout << '\n';
        }
    }
    return 0;
}
