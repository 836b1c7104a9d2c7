#include "TermHelpers.h"

#include "emulator/core/buffer/Reflow.h"

#include <gtest/gtest.h>

#include <random>

using namespace tolvex::emu;
using namespace tolvex::emu::test;

namespace {

using Lines = std::vector<std::unique_ptr<BufferLine>>;

std::unique_ptr<BufferLine> line(int width, std::u32string_view text, bool wrapped = false) {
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

Lines reflow(Lines in, int from, int to) {
    return Reflow::reflow(
        std::move(in), from, to, [](int w) { return std::make_unique<BufferLine>(w); },
        [](std::unique_ptr<BufferLine>) {});
}

std::string describe(const Lines &ls) {
    std::string s;
    for (const auto &l : ls)
        s += (l->isWrapped ? "+" : "|") + std::to_string(l->getTrimmedLength()) + " ";
    return s;
}

// The text of each logical line: what a reflow must never change.
std::vector<std::u32string> logicalTexts(const Lines &ls) {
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

TEST(Reflow, ShrinkAndGrowALogicalLine) {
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

TEST(Reflow, WideCharacterMovesWholeToTheContinuation) {
    Lines in;
    in.push_back(line(10, U"abcde中fg"));
    auto out = reflow(std::move(in), 10, 6);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->getText(), U"abcde");
    EXPECT_EQ(out[0]->getContent(5), 0u) << "the cut line's last cell is left empty";
    EXPECT_EQ(out[1]->getText(), U"中fg");
    EXPECT_TRUE(out[1]->isWrapped);
}

TEST(Reflow, EmptyContinuationKeepsLineOrder) {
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

TEST(Reflow, AnchorsMoveWithTheirCells) {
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

TEST(Reflow, TerminatesAtWidthOneWithWideCharacters) {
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

TEST(Reflow, FullRingKeepsTheLastMaxLines) {
    Terminal t(50);
    t.resize(40, 10);
    for (int i = 0; i < 60; ++i)
        feed(t, std::string(40, static_cast<char>('a' + i % 26)) + "\r\n");
    t.resize(20, 10);
    EXPECT_EQ(t.buffer().height(), 50);
    EXPECT_EQ(t.buffer().screenLine(8).toUtf8(), std::string(20, static_cast<char>('a' + 59 % 26)));
}

TEST(Reflow, PropertyLogicalTextSurvivesAnyWidths) {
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

TEST(Reflow, StoppingEarlyKeepsTheSameNewestLines) {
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
TEST(Reflow, LongLogicalLineMakesOnlyTheLinesKept) {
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

namespace {

// Where the cursor is in the text: its logical line (counted from the top of
// the ring) and the cells before it in that line. Rows of a logical line are
// full up to the last, so the offset is rows above times width plus column.
struct TextPlace {
    int line;
    int offset;
    bool operator==(const TextPlace &) const = default;
};

std::ostream &operator<<(std::ostream &os, const TextPlace &p) {
    return os << "{line " << p.line << ", offset " << p.offset << "}";
}

TextPlace cursorPlace(const Terminal &t) {
    const Buffer &b = t.buffer();
    const int y = b.absoluteCursorY();
    int first = y;
    while (first > 0 && b.lines()[first].isWrapped)
        --first;
    int logical = 0;
    for (int i = 1; i <= first; ++i) {
        if (!b.lines()[i].isWrapped)
            ++logical;
    }
    return {logical, (y - first) * t.width() + b.cursorColumn()};
}

// The whole buffer's text as the user would copy it, trailing blank lines dropped.
std::string allText(const Terminal &t) {
    std::string s = t.buffer().getTextUtf8();
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

struct CursorCase {
    const char *what;
    std::string setup; // written at 20 columns, 6 rows
    // Text below the cursor can outgrow the screen when narrowed: the bottom
    // lines then give way to keep the cursor on screen, so the echo is
    // compared on a screen tall enough to keep them.
    bool textBelow = false;
};

const CursorCase kCursorCases[] = {
    {"typed line wrapped onto a continuation row", "$ " + std::string(28, 'a')},
    {"pending wrap at the end of a full row", "$ " + std::string(18, 'b')},
    {"past the end of the text on its line", "abc\x1b[10C"},
    {"on an emptied continuation row", std::string(25, 'c') + "\b\b\b\b\b\x1b[5X"},
    {"in the middle of a logical line", std::string(30, 'd') + "\r\x1b[A\x1b[15C", true},
    {"below scroll-back", "1\r\n22\r\n333\r\n4444\r\n55555\r\n666666\r\n7777777\r\n$ " + std::string(25, 'e')},
    {"with text below it that grows",
     "\x1b[2;1H" + std::string(19, 'f') + "\r\n" + std::string(20, 'g') + "\r\n" + std::string(20, 'h') + "\x1b[1;4H",
     true},
};

} // namespace

// The remote side keeps writing where its text put the cursor, so after a
// width change the cursor must be at the same place in the text, or typed
// text lands over other text.
TEST(ReflowCursor, StaysAtItsPlaceInTheText) {
    struct Step {
        int width;
        int line; // index in the ring: the text starts on line 0
        int column;
    };
    struct Case {
        const char *what;
        std::string setup;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"continuation row", "$ " + std::string(28, 'a'), {{12, 2, 6}, {40, 0, 30}, {7, 4, 2}, {20, 1, 10}}},
        {"pending wrap", "$ " + std::string(18, 'b'), {{10, 1, 10}, {40, 0, 20}, {20, 0, 20}}},
        {"past the text", "abc\x1b[10C", {{5, 2, 3}, {40, 0, 13}, {20, 0, 13}}},
        {"emptied continuation", std::string(25, 'c') + "\b\b\b\b\b\x1b[5X", {{10, 2, 0}, {30, 0, 20}, {20, 0, 20}}},
        {"middle of a logical line", std::string(30, 'd') + "\r\x1b[A\x1b[15C", {{8, 1, 7}, {40, 0, 15}, {20, 0, 15}}},
    };
    for (const Case &c : cases) {
        Terminal t(100);
        t.resize(20, 6);
        feed(t, c.setup);
        for (const Step &s : c.steps) {
            t.resize(s.width, 6);
            EXPECT_EQ(t.buffer().absoluteCursorY(), s.line) << c.what << ", at width " << s.width;
            EXPECT_EQ(t.buffer().cursorColumn(), s.column) << c.what << ", at width " << s.width;
        }
    }
}

// Any sequence of widths, down to one column and back: the cursor keeps its
// logical line and offset, and a character typed afterwards lands where it
// would have landed had it been typed before the resizes.
TEST(ReflowCursor, PropertyAnyWidthsKeepThePlaceAndTheEcho) {
    std::mt19937 rng(2024);
    for (const CursorCase &c : kCursorCases) {
        for (int round = 0; round < 20; ++round) {
            std::vector<int> widths;
            for (int i = 0; i < 5; ++i)
                widths.push_back(1 + static_cast<int>(rng() % 45));
            widths.push_back(1);
            widths.push_back(20);
            auto describe = [&] {
                std::string s = std::string(c.what) + ", widths";
                for (int w : widths)
                    s += " " + std::to_string(w);
                return s;
            };

            Terminal t(1000);
            t.resize(20, 6);
            feed(t, c.setup);
            const TextPlace place = cursorPlace(t);
            for (int w : widths) {
                t.resize(w, 6);
                ASSERT_EQ(cursorPlace(t), place) << describe() << ", at width " << w;
            }

            const int rows = c.textBelow ? 80 : 6;
            Terminal resized(1000);
            resized.resize(20, 6);
            feed(resized, c.setup);
            resized.resize(20, rows);
            for (int w : widths)
                resized.resize(w, rows);
            feed(resized, "XY");
            Terminal typedFirst(1000);
            typedFirst.resize(20, 6);
            feed(typedFirst, c.setup + "XY");
            typedFirst.resize(20, rows);
            for (int w : widths)
                typedFirst.resize(w, rows);
            ASSERT_EQ(allText(resized), allText(typedFirst)) << describe();
        }
    }
}

// Wide characters change their cell count at one column, so only the echo
// is compared there.
TEST(ReflowCursor, PropertyEchoLandsInPlaceAmongWideCharacters) {
    std::mt19937 rng(77);
    const std::string setups[] = {
        "$ \xe4\xb8\xad\xe6\x96\x87 abc \xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97 defgh \xe5\xad\x97",
        std::string(19, 'x') + "\xe4\xb8\xad\xe6\x96\x87",
        "\xe4\xb8\xad\xe6\x96\x87\x1b[6C",
    };
    for (const std::string &setup : setups) {
        for (int round = 0; round < 20; ++round) {
            std::vector<int> widths;
            for (int i = 0; i < 4; ++i)
                widths.push_back(1 + static_cast<int>(rng() % 30));
            widths.push_back(20);
            Terminal resized(1000);
            resized.resize(20, 6);
            feed(resized, setup);
            for (int w : widths)
                resized.resize(w, 6);
            feed(resized, "XY");
            Terminal typedFirst(1000);
            typedFirst.resize(20, 6);
            feed(typedFirst, setup + "XY");
            for (int w : widths)
                typedFirst.resize(w, 6);
            ASSERT_EQ(allText(resized), allText(typedFirst)) << setup << ", round " << round;
        }
    }
}

// The alternate screen is cut, not re-wrapped: its cursor keeps its screen
// position (its column within the width). The main screen re-wraps behind
// it, and the cursor saved on entering comes back at its place in the text.
TEST(ReflowCursor, AlternateScreenKeepsItsPositionAndTheSavedCursorFollowsTheText) {
    const int widths[] = {12, 5, 1, 33, 20};
    Terminal t(100);
    t.resize(20, 6);
    feed(t, "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n$ " + std::string(28, 'a'));
    const TextPlace place = cursorPlace(t);
    feed(t, "\x1b[?1049h\x1b[3;8Hvi");
    int column = 9;
    for (int w : widths) {
        t.resize(w, 6);
        column = std::min(column, w - 1); // a cut column does not come back
        EXPECT_EQ(t.buffer().cursorY(), 2) << "at width " << w;
        EXPECT_EQ(t.buffer().cursorX(), column) << "at width " << w;
    }
    t.resize(9, 6);
    feed(t, "\x1b[?1049l");
    EXPECT_EQ(cursorPlace(t), place);
    feed(t, "XY");
    EXPECT_EQ(t.buffer().getTextUtf8().find("$ " + std::string(28, 'a') + "XY") != std::string::npos, true)
        << t.buffer().toString();
}
