#include "TermHelpers.h"

#include "emulator/core/buffer/Reflow.h"

#include <gtest/gtest.h>

#include <random>

using namespace tolvex::emu;
using namespace tolvex::emu::test;

namespace {

using Lines = std::vector<std::unique_ptr<BufferLine>>;

std::unique_ptr<BufferLine> line(int width, std::u32string_view text, bool wrapped = false)
{
    auto l = std::make_unique<BufferLine>(width);
    int x = 0;
    for (char32_t c : text) {
        const int w = c >= 0x1100 ? 2 : 1;
        l->setCell(x, CursorStyle{}, CellContent::make(c, static_cast<std::uint32_t>(w)));
        x += w;
    }
    l->isWrapped = wrapped;
    return l;
}

Lines reflow(Lines in, int from, int to)
{
    return Reflow::reflow(
        std::move(in), from, to, [](int w) { return std::make_unique<BufferLine>(w); }, [](std::unique_ptr<BufferLine>) {});
}

std::string describe(const Lines &ls)
{
    std::string s;
    for (const auto &l : ls)
        s += (l->isWrapped ? "+" : "|") + std::to_string(l->getTrimmedLength()) + " ";
    return s;
}

// The text of each logical line: what a reflow must never change.
std::vector<std::u32string> logicalTexts(const Lines &ls)
{
    std::vector<std::u32string> out;
    for (const auto &l : ls) {
        std::u32string t = l->getText(0, l->getTrimmedLength(), false);
        if (!l->isWrapped || out.empty())
            out.push_back(t);
        else
            out.back() += t;
    }
    return out;
}

} // namespace

TEST(Reflow, ShrinkAndGrowALogicalLine)
{
    const std::u32string text(100, U'x');
    Lines in;
    in.push_back(line(80, text.substr(0, 80)));
    in.push_back(line(80, text.substr(80), true));
    auto narrow = reflow(std::move(in), 80, 60);
    EXPECT_EQ(describe(narrow), "|60 +40 ");
    for (auto &l : narrow)
        EXPECT_EQ(l->length(), 60);
    auto wide = reflow(std::move(narrow), 60, 80);
    EXPECT_EQ(describe(wide), "|80 +20 ");

    Lines short_;
    short_.push_back(line(80, std::u32string(30, U'a')));
    short_.push_back(line(80, U""));
    EXPECT_EQ(describe(reflow(std::move(short_), 80, 40)), "|30 |0 ");
}

TEST(Reflow, WideCharacterMovesWholeToTheContinuation)
{
    Lines in;
    in.push_back(line(10, U"abcde中fg"));
    auto out = reflow(std::move(in), 10, 6);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->getText(), U"abcde");
    EXPECT_EQ(out[0]->getContent(5), 0u) << "the cut line's last cell is left empty";
    EXPECT_EQ(out[1]->getText(), U"中fg");
    EXPECT_TRUE(out[1]->isWrapped);
}

TEST(Reflow, EmptyContinuationKeepsLineOrder)
{
    Lines in;
    in.push_back(line(80, U"prompt$"));
    in.push_back(line(80, std::u32string(80, U'L')));
    in.push_back(line(80, U"", true));
    auto out = reflow(std::move(in), 80, 100);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0]->getText(), U"prompt$");
    EXPECT_EQ(out[1]->getText(), std::u32string(80, U'L'));
    EXPECT_FALSE(out[1]->isWrapped) << "line one does not join the prompt's line";
    EXPECT_EQ(out[2]->getText(), U"");
}

TEST(Reflow, AnchorsMoveWithTheirCells)
{
    {
        Lines in;
        in.push_back(line(80, std::u32string(80, U'a')));
        auto a = in[0]->createAnchor(70);
        auto out = reflow(std::move(in), 80, 60);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(a->line(), out[1].get());
        EXPECT_EQ(a->x, 10);
    }
    {
        Lines in;
        in.push_back(line(60, std::u32string(60, U'a')));
        in.push_back(line(60, std::u32string(40, U'b'), true));
        auto a = in[1]->createAnchor(20);
        auto out = reflow(std::move(in), 60, 80);
        EXPECT_EQ(a->line(), out[0].get());
        EXPECT_EQ(a->x, 80) << "an anchor on a part's boundary goes with that part";
    }
}

TEST(Reflow, TerminatesAtWidthOneWithWideCharacters)
{
    Terminal t;
    t.resize(10, 4);
    feed(t, "\xe4\xb8\xad\xe6\x96\x87 ab \xe4\xb8\xad");
    t.resize(1, 4);
    EXPECT_EQ(t.width(), 1);
    t.resize(10, 4);
    std::string after = t.buffer().getTextUtf8();
    while (!after.empty() && after.back() == '\n')
        after.pop_back();
    EXPECT_NE(after.find("\xe4\xb8\xad\xe6\x96\x87"), std::string::npos) << after;
    EXPECT_NE(after.find("ab"), std::string::npos);
}

TEST(Reflow, FullRingKeepsTheLastMaxLines)
{
    Terminal t(50);
    t.resize(40, 10);
    for (int i = 0; i < 60; ++i)
        feed(t, std::string(40, static_cast<char>('a' + i % 26)) + "\r\n");
    t.resize(20, 10);
    EXPECT_EQ(t.buffer().height(), 50);
    EXPECT_EQ(t.buffer().screenLine(8).toUtf8(), std::string(20, static_cast<char>('a' + 59 % 26)));
}

TEST(Reflow, PropertyLogicalTextSurvivesAnyWidths)
{
    std::mt19937 rng(1234);
    const std::u32string alphabet = U"abcdefghij 中文字";
    for (int round = 0; round < 200; ++round) {
        int width = 1 + static_cast<int>(rng() % 30);
        Lines lines;
        for (int i = 0; i < 12; ++i) {
            std::u32string s;
            int cells = 0;
            const int want = static_cast<int>(rng() % static_cast<unsigned>(width + 1));
            while (true) {
                char32_t c = alphabet[rng() % alphabet.size()];
                int w = c >= 0x1100 ? 2 : 1;
                if (width < 2 && w == 2)
                    c = U'z', w = 1;
                if (cells + w > want)
                    break;
                s += c;
                cells += w;
            }
            // Trailing blanks are not content a reflow keeps.
            while (!s.empty() && s.back() == U' ')
                s.pop_back();
            lines.push_back(line(width, s, i > 0 && rng() % 2));
        }
        const auto expected = logicalTexts(lines);
        for (int step = 0; step < 4; ++step) {
            const int next = 1 + static_cast<int>(rng() % 30);
            lines = reflow(std::move(lines), width, next);
            width = next;
            for (auto &l : lines)
                ASSERT_EQ(l->length(), width);
        }
        EXPECT_EQ(logicalTexts(lines), expected) << "round " << round;
    }
}

TEST(Reflow, StoppingEarlyKeepsTheSameNewestLines)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 50; ++round) {
        auto make = [&](std::mt19937 g) {
            Lines ls;
            for (int i = 0; i < 40; ++i) {
                const int n = static_cast<int>(g() % 31);
                ls.push_back(line(30, std::u32string(static_cast<std::size_t>(n), static_cast<char32_t>(U'a' + i % 26)),
                                  i > 0 && g() % 3 == 0));
            }
            return ls;
        };
        const std::mt19937 seed(rng());
        const int to = 1 + static_cast<int>(rng() % 40);
        const std::size_t keep = 1 + rng() % 60;
        auto full = reflow(make(seed), 30, to);
        auto part = Reflow::reflow(
            make(seed), 30, to, [](int w) { return std::make_unique<BufferLine>(w); },
            [](std::unique_ptr<BufferLine>) {}, keep);
        ASSERT_GE(part.size(), std::min(keep, full.size()));
        for (std::size_t i = 1; i <= part.size(); ++i) {
            const auto &a = *full[full.size() - i];
            const auto &b = *part[part.size() - i];
            ASSERT_EQ(a.getText(), b.getText()) << round;
            ASSERT_EQ(a.isWrapped, b.isWrapped) << round;
        }
    }
}

// A text of 1000 columns without a newline, narrowed to one column, would be a
// line per cell: only what the ring can keep may be made, and it must be what
// the whole reflow gives for those lines, anchors included.
TEST(Reflow, LongLogicalLineMakesOnlyTheLinesKept)
{
    struct Case {
        const char *what;
        int from;
        int to;
        std::size_t keep;
    };
    const Case cases[] = {
        {"to one column", 200, 1, 100},
        {"to three columns", 200, 3, 100},
        {"keep one line", 200, 2, 1},
        {"wider", 40, 700, 5},
    };
    for (const Case &c : cases) {
        // A prompt line, a logical line of 60 wrapped rows with wide
        // characters in it, then a short last line.
        auto make = [&c](std::vector<std::unique_ptr<CellAnchor>> &anchors) {
            Lines ls;
            ls.push_back(line(c.from, U"prompt$"));
            for (int i = 0; i < 60; ++i) {
                std::u32string s;
                for (int x = 0; x < c.from;) {
                    const bool wide = (x + i) % 37 == 5 && x + 2 <= c.from;
                    s += wide ? U'中' : static_cast<char32_t>(U'a' + (x + i) % 26);
                    x += wide ? 2 : 1;
                }
                ls.push_back(line(c.from, s, i > 0));
            }
            ls.push_back(line(c.from, U"tail"));
            for (int i = 30; i < 62; i += 5)
                anchors.push_back(ls[static_cast<std::size_t>(i)]->createAnchor((i * 13) % c.from));
            return ls;
        };

        std::vector<std::unique_ptr<CellAnchor>> fullAnchors;
        const Lines full = reflow(make(fullAnchors), c.from, c.to);

        std::vector<std::unique_ptr<CellAnchor>> anchors;
        Lines in = make(anchors);
        long live = static_cast<long>(in.size());
        long peak = live;
        const Lines kept = Reflow::reflow(
            std::move(in), c.from, c.to,
            [&](int w) {
                peak = std::max(peak, ++live);
                return std::make_unique<BufferLine>(w);
            },
            [&](std::unique_ptr<BufferLine>) { --live; }, c.keep);

        EXPECT_LE(peak, 62 + static_cast<long>(c.keep) + 2) << c.what << ": lines held at once";
        ASSERT_GE(full.size(), c.keep) << c.what;
        ASSERT_EQ(kept.size(), c.keep) << c.what;
        for (std::size_t i = 1; i <= kept.size(); ++i) {
            const BufferLine &a = *full[full.size() - i];
            const BufferLine &b = *kept[kept.size() - i];
            ASSERT_EQ(a.getText(), b.getText()) << c.what << ", line " << i << " from the end";
            ASSERT_EQ(a.isWrapped, b.isWrapped) << c.what << ", line " << i << " from the end";
        }
        // An anchor is on the same line and column as in the whole reflow, or
        // (its line not kept) on none of the kept lines.
        auto where = [](const Lines &ls, const CellAnchor &a) -> std::pair<long, int> {
            for (std::size_t i = 0; i < ls.size(); ++i) {
                if (a.line() == ls[i].get())
                    return {static_cast<long>(ls.size() - i), a.x};
            }
            return {-1, 0};
        };
        for (std::size_t k = 0; k < anchors.size(); ++k) {
            const auto f = where(full, *fullAnchors[k]);
            const auto p = where(kept, *anchors[k]);
            if (f.first > 0 && f.first <= static_cast<long>(c.keep))
                EXPECT_EQ(p, f) << c.what << ", anchor " << k;
            else
                EXPECT_EQ(p.first, -1) << c.what << ", anchor " << k;
        }
    }
}
