#include "core/http/HttpStreamResponse.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

struct ResponseCase {
    const char *name;
    QByteArray answer;  // everything the server sent before it closed
    QByteArray body;    // the body handed on
    bool whole;         // close(): the body ended as its framing says
    bool failed = false;
};

const QByteArray kChunked = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";

class HttpStreamResponseTable : public ::testing::TestWithParam<ResponseCase> {};

// Whole and byte by byte: the result never depends on how the reads fall.
TEST_P(HttpStreamResponseTable, BodyAndEndAcrossAnySplit) {
    const ResponseCase &c = GetParam();
    for (const qsizetype step : {c.answer.size(), qsizetype(1), qsizetype(7)}) {
        HttpStreamResponse r;
        QByteArray body;
        for (qsizetype at = 0; at < c.answer.size(); at += step) {
            body += r.feed(QByteArrayView(c.answer).sliced(at, std::min(step, c.answer.size() - at)));
        }
        EXPECT_EQ(body, c.body) << "reads of " << step;
        EXPECT_EQ(r.close(), c.whole) << "reads of " << step;
        EXPECT_EQ(r.failed(), c.failed) << "reads of " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpStreamResponseTable,
    ::testing::Values(
        ResponseCase{"chunkedWhole", kChunked + "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n", "hello world", true},
        ResponseCase{"chunkedWithTrailer", kChunked + "2\r\nab\r\n0\r\nX-Done: 1\r\n\r\n", "ab", true},
        ResponseCase{"chunkedUpperHexAndLfOnly", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\nA\n0123456789\n0\n\n",
                     "0123456789", true},
        // The server went away after a whole event: the answer is not complete.
        ResponseCase{"chunkedCutBeforeTheLastChunk", kChunked + "b\r\ndata:half\n\n\r\n", "data:half\n\n", false},
        ResponseCase{"chunkedCutInsideAChunk", kChunked + "d\r\ndata:h", "data:h", false},
        ResponseCase{"chunkedCutInTheSizeLine", kChunked + "2\r\nab\r\n1", "ab", false},
        ResponseCase{"chunkedCutBeforeTheFinalEmptyLine", kChunked + "2\r\nab\r\n0\r\n", "ab", false},
        ResponseCase{"lengthWhole", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcdEXTRA", "abcd", true},
        ResponseCase{"lengthShort", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", "abcd", false},
        ResponseCase{"lengthZero", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", "", true},
        ResponseCase{"untilTheClose", "HTTP/1.0 200 OK\r\n\r\nall of it", "all of it", true},
        ResponseCase{"statusIsNotLookedAt", "HTTP/1.1 500 Oops\r\nContent-Length: 2\r\n\r\nno", "no", true},
        ResponseCase{"interimAnswerFirst", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                     "ok", true},
        ResponseCase{"cutInTheHeaders", "HTTP/1.1 200 OK\r\nContent-Le", "", false},
        ResponseCase{"notHttp", "SSH-2.0-OpenSSH\r\n\r\n", "", false, true},
        ResponseCase{"badChunkSize", kChunked + "zz\r\nab\r\n0\r\n\r\n", "", false, true},
        ResponseCase{"chunkWithoutItsLineEnd", kChunked + "2\r\nabXY\r\n0\r\n\r\n", "ab", false, true},
        ResponseCase{"twoLengthsThatDisagree", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
                     "", false, true}),
    [](const ::testing::TestParamInfo<ResponseCase> &i) { return std::string(i.param.name); });

TEST(HttpStreamResponse, EndlessHeadersFail) {
    HttpStreamResponse r;
    r.feed("HTTP/1.1 200 OK\r\n");
    const QByteArray header = "X-Filler: " + QByteArray(1000, 'x') + "\r\n";
    for (int i = 0; i < 100 && !r.failed(); ++i) {
        r.feed(header);
    }
    EXPECT_TRUE(r.failed());
    EXPECT_FALSE(r.close());
}

} // namespace
} // namespace tolvex
