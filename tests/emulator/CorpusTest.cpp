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

fs::path corpusDir()
{
    if (const char *d = std::getenv("TOLVEX_CORPUS_DIR"))
        return d;
    if (const char *src = std::getenv("TOLVEX_SOURCE_DIR"))
        return fs::path(src) / "tests/emulator/corpus";
    return {};
}

// The recordings in one folder, named <program>.<columns>x<rows>.bin.
std::vector<OracleCase> loadRecordings(const fs::path &dir)
{
    std::vector<OracleCase> cases;
    if (dir.empty() || !fs::is_directory(dir))
        return cases;
    for (const auto &e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".bin")
            continue;
        const std::string stem = e.path().stem().string();
        const auto dot = stem.rfind('.');
        OracleCase c;
        if (dot == std::string::npos || std::sscanf(stem.c_str() + dot + 1, "%dx%d", &c.cols, &c.rows) != 2)
            continue;
        c.name = stem;
        std::ifstream in(e.path(), std::ios::binary);
        c.bytes.assign(std::istreambuf_iterator<char>(in), {});
        cases.push_back(std::move(c));
    }
    std::sort(cases.begin(), cases.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return cases;
}

std::vector<OracleCase> loadCorpus() { return loadRecordings(corpusDir()); }

// vttest waits for Return after writing this; the screen then is one case.
constexpr std::string_view kVttestPrompt = "Push <RETURN>";

// One case per vttest screen, "<menu>.<size> #<n>": the recording up to
// the n-th prompt.
std::vector<OracleCase> vttestScreens()
{
    std::vector<OracleCase> screens;
    for (const OracleCase &rec : loadRecordings(corpusDir() / "vttest")) {
        int n = 0;
        for (auto at = rec.bytes.find(kVttestPrompt); at != std::string::npos;
             at = rec.bytes.find(kVttestPrompt, at + 1)) {
            OracleCase c = rec;
            c.name = rec.name + " #" + std::to_string(++n);
            c.bytes = rec.bytes.substr(0, at + kVttestPrompt.size());
            screens.push_back(std::move(c));
        }
    }
    return screens;
}

} // namespace

TEST(Corpus, MatchesTmux)
{
    const auto cases = loadCorpus();
    ASSERT_GE(cases.size(), 4u) << "corpus not found (TOLVEX_CORPUS_DIR)";
    if (!tmuxAvailable())
        GTEST_SKIP() << "tmux is not installed";
    const auto theirs = runTmux(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(theirs[i].ok) << cases[i].name;
        const Screen ours = runOurs(cases[i].bytes, cases[i].cols, cases[i].rows);
        EXPECT_EQ(ours, theirs[i]) << cases[i].name << "\nours:\n" << ours.text() << "\ntmux:\n" << theirs[i].text();
    }
}

TEST(Corpus, VttestScreensExplore)
{
    const auto cases = vttestScreens();
    const auto theirs = runTmux(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Screen ours = runOurs(cases[i].bytes, cases[i].cols, cases[i].rows);
        const Screen vt = runVterm(cases[i].bytes, cases[i].cols, cases[i].rows);
        std::printf("%s tmux=%d vterm=%d vtermStyles=%d\n", cases[i].name.c_str(), ours == theirs[i], ours == vt,
                    ours.styles == vt.styles);
        if (!(ours == theirs[i]) || !(ours == vt))
            std::printf("ours:\n%s\ntmux:\n%s\nvterm:\n%s\n", ours.text().c_str(), theirs[i].text().c_str(),
                        vt.text().c_str());
    }
}

TEST(Corpus, SameScreenWhateverTheChunking)
{
    for (const OracleCase &c : loadCorpus()) {
        Terminal whole;
        whole.resize(c.cols, c.rows);
        whole.writeUtf8(c.bytes);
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
std::string runVtdump(const std::string &args, const std::string &input)
{
    const char *exe = std::getenv("VTDUMP");
    const fs::path in = fs::temp_directory_path() / ("vtdump-in-" + std::to_string(::getpid()));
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

TEST(Vtdump, PrintsRowsCursorAndCellWords)
{
    if (!std::getenv("VTDUMP"))
        GTEST_SKIP() << "VTDUMP not set";
    const std::string input = "ab\r\n\x1b[1;31mc\xe4\xb8\xad";
    EXPECT_EQ(runVtdump("--cols 4 --rows 2", input), "ab\nc\xe4\xb8\xad\ncursor: 3,1\n");
    EXPECT_EQ(runVtdump("--cols 4 --rows 2 --chunk 1", input), runVtdump("--cols 4 --rows 2", input));
    const std::string attrs = runVtdump("--cols 4 --rows 2 --attrs", input);
    EXPECT_NE(attrs.find("row 1: 2000001/0/1/400063 2000001/0/1/804e2d 2000001/0/1/0 0/0/0/0\n"), std::string::npos)
        << attrs;
}
