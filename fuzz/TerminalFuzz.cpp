// Fuzz target over Terminal::write: any bytes from the remote side, cut into
// chunks, with a few resizes, anchors and text read-back in between. Nothing
// may crash, and the buffer invariants must hold after every chunk.
//
// The first four bytes choose the terminal: columns, rows, scroll-back and
// chunk size. Most inputs get a small terminal (fast runs); a set high bit
// picks the sizes where work grows with the screen: up to 1000 columns (the
// largest a remote resize may ask for) and a scroll-back of 1000 lines (the
// default), so a long wrapped line reflowed to one column and a repeat count
// of 2^31 - 1 are within reach. Taller screens come from remote resizes.
#include "emulator/core/Terminal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

using namespace tolvex::emu;

namespace {

// A resize reflows the whole ring: a handful per input keeps runs fast.
constexpr int kMaxResizes = 6;
constexpr int kMaxTextReads = 2;

void check(bool ok) {
    if (!ok)
        std::abort();
}

void checkInvariants(Terminal &t) {
    for (Buffer *b : {&t.mainBuffer(), &t.altBuffer()}) {
        check(b->height() >= t.height());
        check(b->height() <= t.maxLines());
        check(b->cursorColumn() >= 0 && b->cursorColumn() <= t.width());
        check(b->cursorRow() >= 0 && b->cursorRow() < t.height());
        check(b->marginTop() >= 0 && b->marginTop() <= b->marginBottom() && b->marginBottom() < t.height());
        // Screen lines span the width; lines above the screen keep only the
        // cells they use, or their width from before a resize of a screen
        // that does not reflow.
        const int screenTop = b->height() - t.height();
        for (int i = 0; i < b->height(); ++i) {
            const BufferLine &l = b->lines()[i];
            check(l.index() == i);
            check(i < screenTop || l.length() == t.width());
        }
    }
}

int columnsFor(std::uint8_t k) {
    static constexpr std::array<int, 8> wide = {1, 2, 200, 333, 500, 999, 1000, 1000};
    return (k & 0x80) ? wide[k & 7] : 1 + (k & 0x7F) % 120;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 4)
        return 0;
    const int cols = columnsFor(data[0]);
    const int rows = 1 + data[1] % 64;
    const int maxLines = (data[2] & 0x80) ? 1000 : rows + data[2] % 64;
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
    int resizes = 0;
    int reads = 0;
    for (std::size_t off = 0; off < bytes.size(); off += chunk, ++step) {
        t.writeUtf8(bytes.substr(off, chunk));
        if (step % 16 == 0)
            checkInvariants(t);
        const std::uint8_t k = static_cast<std::uint8_t>(bytes[off]);
        if (step % 7 == 3 && resizes < kMaxResizes) {
            ++resizes;
            // Widths 1 and 2 stress the reflow of wide characters.
            t.resize(columnsFor(k), 1 + (k >> 3) % 30);
            checkInvariants(t);
        }
        if (step % 5 == 1 && anchors.size() < 8)
            anchors.push_back(t.buffer().createAnchorFromOffset({k % 100, k % 50}));
        if (step % 11 == 5 && reads < kMaxTextReads) {
            ++reads;
            (void)t.buffer().getText();
        }
        const int lines = std::max(t.mainBuffer().height(), t.altBuffer().height());
        for (auto &a : anchors) {
            if (a->attached())
                check(a->y() >= 0 && a->y() < lines);
        }
    }
    checkInvariants(t);
    if (!bytes.empty())
        t.paste(
            std::u32string(bytes.begin(), bytes.begin() + static_cast<long>(std::min<std::size_t>(bytes.size(), 64))));
    return 0;
}
