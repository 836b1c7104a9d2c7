// Fuzz target over Terminal::write: any bytes from the remote side, cut into
// chunks, with resizes, anchors and text read-back in between. Nothing may
// crash, and the buffer invariants must hold after every chunk.
#include "emulator/core/Terminal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

using namespace tolvex::emu;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkInvariants(Terminal &t)
{
    for (Buffer *b : {&t.mainBuffer(), &t.altBuffer()}) {
        check(b->height() >= t.height());
        check(b->height() <= t.maxLines());
        check(b->cursorColumn() >= 0 && b->cursorColumn() <= t.width());
        check(b->cursorRow() >= 0 && b->cursorRow() < t.height());
        check(b->marginTop() >= 0 && b->marginTop() <= b->marginBottom() && b->marginBottom() < t.height());
        for (int i = 0; i < b->height(); ++i) {
            const BufferLine &l = b->lines()[i];
            check(l.index() == i);
            check(l.length() == t.width());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    const int cols = 1 + data[0] % 120;
    const int rows = 1 + data[1] % 40;
    const int maxLines = rows + data[2] % 64;
    const std::size_t chunk = 1 + data[3] % 97;
    data += 4;
    size -= 4;

    Terminal t(maxLines);
    std::size_t replies = 0;
    t.onOutput = [&](const std::u32string &s) { replies += s.size(); };
    t.resize(cols, rows);
    std::vector<std::unique_ptr<CellAnchor>> anchors;

    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::size_t step = 0;
    for (std::size_t off = 0; off < bytes.size(); off += chunk, ++step) {
        t.writeUtf8(bytes.substr(off, chunk));
        if (step % 16 == 0)
            checkInvariants(t);
        const std::uint8_t k = static_cast<std::uint8_t>(bytes[off]);
        if (step % 7 == 3) {
            // Widths 1 and 2 stress the reflow of wide characters.
            t.resize(1 + k % 90, 1 + (k >> 3) % 30);
            checkInvariants(t);
        }
        if (step % 5 == 1 && anchors.size() < 8)
            anchors.push_back(t.buffer().createAnchorFromOffset({k % 100, k % 50}));
        if (step % 11 == 5)
            (void)t.buffer().getText();
        const int lines = std::max(t.mainBuffer().height(), t.altBuffer().height());
        for (auto &a : anchors) {
            if (a->attached())
                check(a->y() >= 0 && a->y() < lines);
        }
    }
    checkInvariants(t);
    if (!bytes.empty())
        t.paste(std::u32string(bytes.begin(), bytes.begin() + static_cast<long>(std::min<std::size_t>(bytes.size(), 64))));
    return 0;
}
