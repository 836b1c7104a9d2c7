#include "session/sftp/GzipMembers.h"
#include "session/sftp/SftpSessionFixture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QRandomGenerator>

#include <functional>
#include <string>

using namespace tolvex;
using namespace tolvex::test;

namespace {

QByteArray prose(qsizetype n) {
    static const char *const words[] = {"disk", "full", "on", "the", "host", "after", "rotation", "of", "logs"};
    QRandomGenerator g(3);
    QByteArray b;
    while (b.size() < n) {
        b += words[g.bounded(9)];
        b += g.bounded(10) == 0 ? '\n' : ' ';
    }
    b.truncate(n);
    return b;
}

// What the system's gunzip makes of the stream.
QByteArray gunzip(const QByteArray &gz) {
    QProcess p;
    p.start("gzip", {"-dc"});
    p.waitForStarted(-1);
    p.write(gz);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

} // namespace

// Pieces that do not shrink are stored, the others compressed; whatever the
// mix, gunzip reads the members back as the one input.
TEST(GzipMembers, EachPieceIsStoredOrCompressedByWhatItHoldsAndGunzipReadsThemAsOne) {
    constexpr std::size_t kPiece = 64 * 1024;
    struct Case {
        const char *name;
        QByteArray input;
        std::int64_t stored, compressed;
        double atMost; // output size over input size
    };
    const Case cases[] = {
        {"random", randomBytes(3 * kPiece + 100, 1), 4, 0, 1.001},
        {"prose", prose(3 * kPiece), 0, 3, 0.5},
        {"zeros", QByteArray(2 * kPiece, '\0'), 0, 2, 0.01},
        {"random then prose", randomBytes(kPiece, 2) + prose(kPiece), 1, 1, 0.8},
        {"shorter than a sample", "tiny", 1, 0, 10},
        {"empty", "", 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out;
        GzipMembers gz([&out](const char *p, std::size_t n) { out.append(p, static_cast<qsizetype>(n)); }, kPiece);
        // Written in uneven parts: the pieces do not follow the writes.
        for (qsizetype at = 0; at < c.input.size(); at += 7001) {
            gz.write(c.input.constData() + at, static_cast<std::size_t>(std::min<qsizetype>(7001, c.input.size() - at)));
        }
        gz.finish();
        EXPECT_EQ(gz.counts().stored, c.stored);
        EXPECT_EQ(gz.counts().compressed, c.compressed);
        if (!c.input.isEmpty()) {
            EXPECT_LE(static_cast<double>(out.size()), c.atMost * c.input.size());
        }
        EXPECT_EQ(gunzip(out), c.input);
    }
}
