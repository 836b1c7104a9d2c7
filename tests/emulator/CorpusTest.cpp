// Recorded output of real programs (tests/emulator/corpus, made by its
// record.sh), replayed and compared with tmux fed the same bytes; vttest's
// screens one by one, with libvterm where tmux is known to differ from xterm.
#include "Oracles.h"
#include "TermHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tolvex::emu;
using namespace tolvex::emu::test;

namespace {

// TOLVEX_CORPUS_DIR wins over the path derived from TOLVEX_SOURCE_DIR. With neither set the path
// is empty, which loadRecordings turns into an empty list, so the corpus tests fail on their size
// check with a message naming the variable.
fs::path corpusDir() {
    if (const char *d = std::getenv("TOLVEX_CORPUS_DIR"))
        return d;
    if (const char *src = std::getenv("TOLVEX_SOURCE_DIR"))
        return fs::path(src) / "tests/emulator/corpus";
    return {};
}

// The recordings in one folder, named <program>.<columns>x<rows>.bin.
std::vector<OracleCase> loadRecordings(const fs::path &dir) {
    std::vector<OracleCase> cases;
    // Checked first because directory_iterator throws on a folder that does not exist.
    if (dir.empty() || !fs::is_directory(dir))
        return cases;
    // The iteration does not descend, so loading the corpus folder leaves out its vttest
    // subfolder, which is loaded by a call of its own.
    for (const auto &e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".bin")
            continue;
        const std::string stem = e.path().stem().string();
        // The last dot is used, so a program name may contain dots itself: "a.b.80x24" gives 80
        // columns and 24 rows. A file whose name does not yield both numbers is passed over.
        const auto dot = stem.rfind('.');
        OracleCase c;
        if (dot == std::string::npos || std::sscanf(stem.c_str() + dot + 1, "%dx%d", &c.cols, &c.rows) != 2)
            continue;
        // The size stays in the name, which keeps recordings of one program at different sizes
        // apart in failure messages.
        c.name = stem;
        std::ifstream in(e.path(), std::ios::binary);
        c.bytes.assign(std::istreambuf_iterator<char>(in), {});
        cases.push_back(std::move(c));
    }
    // Directory order is unspecified; sorting gives the cases the same order on each run.
    std::sort(cases.begin(), cases.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return cases;
}

std::vector<OracleCase> loadCorpus() { return loadRecordings(corpusDir()); }

// vttest waits for Return after writing this; the screen then is one case.
constexpr std::string_view kVttestPrompt = "Push <RETURN>";

// One case per vttest screen, "<menu>.<size> #<n>": the recording up to
// the n-th prompt.
std::vector<OracleCase> vttestScreens() {
    std::vector<OracleCase> screens;
    for (const OracleCase &rec : loadRecordings(corpusDir() / "vttest")) {
        int n = 0;
        for (auto at = rec.bytes.find(kVttestPrompt); at != std::string::npos;
             at = rec.bytes.find(kVttestPrompt, at + 1)) {
            // Each case starts from the first byte of the recording, not from the previous prompt,
            // because a screen depends on the modes and text left by those before it. The prompt
            // is 13 bytes long, so prompts at offsets 100 and 250 give cases of 113 and 263 bytes,
            // numbered #1 and #2. Bytes after the last prompt belong to no case.
            OracleCase c = rec;
            c.name = rec.name + " #" + std::to_string(++n);
            c.bytes = rec.bytes.substr(0, at + kVttestPrompt.size());
            screens.push_back(std::move(c));
        }
    }
    return screens;
}

} // namespace

TEST(Corpus, MatchesTmux) {
    const auto cases = loadCorpus();
    // Comes before the tmux check, so a missing corpus fails the test even on a machine without
    // tmux.
    ASSERT_GE(cases.size(), 4u) << "corpus not found (TOLVEX_CORPUS_DIR)";
    if (!tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    // The whole list goes to tmux in one call, and theirs[i] is the result for cases[i]; the two
    // must keep the same order.
    const auto theirs = runTmux(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(theirs[i].ok) << cases[i].name;
        const Screen ours = runOurs(cases[i].bytes, cases[i].cols, cases[i].rows);
        EXPECT_EQ(ours, theirs[i]) << cases[i].name << "\nours:\n" << ours.text() << "\ntmux:\n" << theirs[i].text();
    }
}

TEST(Corpus, MatchesLibvtermWithColours) {
    const auto cases = loadCorpus();
    ASSERT_FALSE(cases.empty()) << "corpus not found (TOLVEX_CORPUS_DIR)";
    for (const OracleCase &c : cases) {
        const Screen ours = runOurs(c.bytes, c.cols, c.rows);
        const Screen theirs = runVterm(c.bytes, c.cols, c.rows);
        EXPECT_EQ(ours, theirs) << c.name << "\nours:\n" << ours.text() << "\nlibvterm:\n" << theirs.text();
        EXPECT_EQ(ours.styles, theirs.styles) << c.name << " colours and attributes\nours:\n"
                                              << ours.stylesText() << "libvterm:\n"
                                              << theirs.stylesText();
    }
}

namespace {

// Which comparison an entry leaves out. The two tmux and libvtermText values concern the screen
// comparison, libvtermStyles the colours and attributes; libvtermText drops the style comparison
// as well.
enum class Reference { tmux, libvtermText, libvtermStyles };

// vttest screens ("<menu> #<n>", at every size) where a reference is known
// to differ from xterm: that comparison is left out, and checked to still
// differ so the list stays true.
struct VttestDifference {
    // Holds no size, so one entry covers the screen at each recorded size, and the difference has
    // to show at all of them.
    const char *screen;
    Reference reference;
    const char *why;
};

const VttestDifference kVttestDifferences[] = {
    {"menu1 #3", Reference::tmux,
     "autowrap after DECCOLM: tmux clears the screen and homes the cursor; xterm ignores DECCOLM while 132-column "
     "switching is not allowed, as by default"},
    {"menu1 #4", Reference::tmux, "as #3, for the second pass"},
    {"menu2 #11", Reference::tmux,
     "origin mode: tmux homes the cursor to the screen's top on DECSTBM, xterm to the region's top"},
    {"menu2 #3", Reference::libvtermStyles, "reverse-video screen (DECSCNM): libvterm reverses every cell instead"},
    {"menu2 #4", Reference::libvtermStyles, "reverse-video screen (DECSCNM), as #3"},
    {"menu2 #14", Reference::libvtermStyles, "rendition on the reverse-video screen (DECSCNM), as #3"},
    {"menu2 #15", Reference::libvtermText, "DECSC in libvterm saves no character sets"},
};

// "menu2.80x24 #3" -> "menu2 #3"
std::string vttestScreenKey(const std::string &name) {
    // For "menu2.80x24 #3" the dot is at 5 and the hash mark's space at 11, so the part between
    // them is cut out. The name must contain " #", as vttestScreens makes sure, or substr throws;
    // the menu name must hold no dot, since the first one starts the cut.
    const auto dot = name.find('.');
    const auto hash = name.find(" #");
    return name.substr(0, dot) + name.substr(hash);
}

} // namespace

TEST(Corpus, VttestScreensMatchXtermReferences) {
    const auto cases = vttestScreens();
    ASSERT_FALSE(cases.empty()) << "no vttest recordings in " << corpusDir() / "vttest";
    if (!tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    const auto tmux = runTmux(cases);
    // Keys of the screens that were compared, used at the end to find list entries that match no
    // recording.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const OracleCase &c = cases[i];
        ASSERT_TRUE(tmux[i].ok) << c.name << ": tmux did not run";
        const std::string key = vttestScreenKey(c.name);
        auto differs = [&](Reference r) {
            // key is a std::string, so the comparison with d.screen is by content, not by pointer.
            return std::any_of(std::begin(kVttestDifferences), std::end(kVttestDifferences),
                               [&](const VttestDifference &d) { return d.screen == key && d.reference == r; });
        };
        const Screen ours = runOurs(c.bytes, c.cols, c.rows);
        const Screen vterm = runVterm(c.bytes, c.cols, c.rows);
        const std::string shown =
            c.name + "\nours:\n" + ours.text() + "\ntmux:\n" + tmux[i].text() + "\nlibvterm:\n" + vterm.text();
        // A listed difference is asserted in reverse: once the two agree, the test fails until the
        // entry is removed.
        if (differs(Reference::tmux)) {
            EXPECT_NE(ours, tmux[i]) << c.name << " now agrees with tmux: drop it from the list";
        } else {
            EXPECT_EQ(ours, tmux[i]) << shown;
        }
        if (differs(Reference::libvtermText)) {
            EXPECT_NE(ours, vterm) << c.name << " now agrees with libvterm: drop it from the list";
        } else {
            EXPECT_EQ(ours, vterm) << shown;
        }
        // Three outcomes: styles listed must differ, nothing listed must match, and a screen
        // listed for its text alone skips the style check, since cells that hold different text
        // cannot be expected to match in style.
        if (differs(Reference::libvtermStyles)) {
            EXPECT_NE(ours.styles, vterm.styles) << c.name << " colours now agree with libvterm: drop it from the list";
        } else if (!differs(Reference::libvtermText)) {
            EXPECT_EQ(ours.styles, vterm.styles) << c.name << " colours and attributes\nours:\n"
                                                 << ours.stylesText() << "libvterm:\n"
                                                 << vterm.stylesText();
        }
        seen.insert(key);
    }
    // A mistyped or outdated key would otherwise excuse nothing and go unnoticed.
    for (const VttestDifference &d : kVttestDifferences)
        EXPECT_TRUE(seen.count(d.screen)) << d.screen << " is not among the recorded screens";
}

TEST(Corpus, SameScreenWhateverTheChunking) {
    auto cases = loadCorpus();
    // Full recordings are added here, not the per-screen prefixes; the temporary vector lives
    // until the loop ends, so its elements can be moved out.
    for (OracleCase &c : loadRecordings(corpusDir() / "vttest"))
        cases.push_back(std::move(c));
    for (const OracleCase &c : cases) {
        Terminal whole;
        whole.resize(c.cols, c.rows);
        whole.writeUtf8(c.bytes);
        // Size 1 splits every multi-byte character and escape sequence; the others cut at
        // different places, 10 bytes in chunks of 7 going in as 7 and 3.
        for (std::size_t chunk : {1u, 3u, 7u, 64u}) {
            Terminal cut;
            cut.resize(c.cols, c.rows);
            for (std::size_t off = 0; off < c.bytes.size(); off += chunk)
                cut.writeUtf8(std::string_view(c.bytes).substr(off, chunk));
            EXPECT_EQ(snapshot(whole), snapshot(cut)) << c.name << " in chunks of " << chunk;
        }
    }
}

namespace {
std::string runVtdump(const std::string &args, const std::string &input) {
    // Must not be null when the command is built, so callers check VTDUMP first, as the test below
    // does.
    const char *exe = std::getenv("VTDUMP");
    // The process id keeps test processes running side by side from sharing a file; calls within
    // one process reuse the name one after another.
    const fs::path in = fs::temp_directory_path() / ("vtdump-in-" + std::to_string(::getpid()));
    // The unnamed stream closes at the end of this statement, so the input is on disk before the
    // program starts.
    std::ofstream(in, std::ios::binary) << input;
    std::string out;
    if (FILE *p = popen((std::string(exe) + " " + args + " " + in.string()).c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    fs::remove(in);
    return out;
}
} // namespace

TEST(Vtdump, PrintsRowsCursorAndCellWords) {
    if (!std::getenv("VTDUMP"))
        GTEST_SKIP() << "VTDUMP not set";
    // On 4 columns the second row holds c in column 0 and a wide character in columns 1 and 2,
    // which leaves the cursor at 3,1, column first and both counted from 0.
    const std::string input = "ab\r\n\x1b[1;31mc\xe4\xb8\xad";
    EXPECT_EQ(runVtdump("--cols 4 --rows 2", input), "ab\nc\xe4\xb8\xad\ncursor: 3,1\n");
    EXPECT_EQ(runVtdump("--cols 4 --rows 2 --chunk 1", input), runVtdump("--cols 4 --rows 2", input));
    const std::string attrs = runVtdump("--cols 4 --rows 2 --attrs", input);
    // One group per column: c, the two halves of the wide character, and the untouched fourth
    // cell.
    EXPECT_NE(attrs.find("row 1: 2000001/0/1/400063 2000001/0/1/804e2d 2000001/0/1/0 0/0/0/0\n"), std::string::npos)
        << attrs;
}
