#include "core/http/EventStreamReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvex {
namespace {

struct StreamCase {
    const char *name;
    std::vector<QByteArray> reads; // the body as the network hands it over
    QStringList events;            // the data of each event, in order
    bool ends = true;              // finish(): the body was an event stream
};

class EventStreamReaderTable : public ::testing::TestWithParam<StreamCase> {};

TEST_P(EventStreamReaderTable, ReadsEventsAcrossReads) {
    const StreamCase &c = GetParam();
    EventStreamReader reader;
    QStringList events;
    for (const QByteArray &read : c.reads) {
        events += reader.feed(read);
    }
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(reader.finish(), c.ends);
}

const QByteArray kHan = QByteArray("汉"); // three bytes in UTF-8

INSTANTIATE_TEST_SUITE_P(
    Cases, EventStreamReaderTable,
    ::testing::Values(StreamCase{"lf", {"data:a\n\ndata:b\n\n"}, {"a\n", "b\n"}},
                      StreamCase{"crlf", {"data:a\r\n\r\ndata:b\r\n\r\n"}, {"a\n", "b\n"}},
                      StreamCase{"cr", {"data:a\r\rdata:b\r\r"}, {"a\n", "b\n"}},
                      // A CR ending one read and the LF starting the next are one line end,
                      // not a line end and an empty line.
                      StreamCase{"crlfSplitAcrossReads", {"data:a\r", "\ndata:b\r", "\n\r", "\n"}, {"a\nb\n"}},
                      StreamCase{"crThenBlankLineAcrossReads", {"data:a\r", "\r"}, {"a\n"}},
                      StreamCase{"characterSplitAcrossReads",
                                 {"data:" + kHan.left(1), kHan.mid(1, 1), kHan.mid(2) + "\n\n"},
                                 {QStringLiteral("汉\n")}},
                      StreamCase{"byteByByte", {"d", "a", "t", "a", ":", "x", "\r", "\n", "\r", "\n"}, {"x\n"}},
                      StreamCase{"commentSkipped", {": keep-alive\ndata:a\n:another\n\n"}, {"a\n"}},
                      StreamCase{"blankAfterColonKept", {"data: a\n\n"}, {" a\n"}},
                      StreamCase{"noBlankAfterColon", {"data:a\n\ndata:b\n\n"}, {"a\n", "b\n"}},
                      StreamCase{"twoDataLines", {"data:A\ndata:B\n\n"}, {"A\nB\n"}},
                      StreamCase{"dataWithoutColon", {"data\n\n"}, {"\n"}},
                      StreamCase{"eventWithoutData", {"event:ping\n\n"}, {""}},
                      StreamCase{"knownFieldsIgnored", {"event:x\nid:7\nretry:10\ndata:a\n\n"}, {"a\n"}},
                      StreamCase{"unterminatedLastEventDropped", {"data:a\n\ndata:b\n"}, {"a\n"}},
                      StreamCase{"unfinishedLastLineDropped", {"data:a\n\ndata:b"}, {"a\n"}},
                      // Not an event stream: nothing after the first unknown field is read.
                      StreamCase{"unknownFieldFails", {"data:a\n\nfoo:1\n\ndata:b\n\n"}, {"a\n"}, false},
                      StreamCase{"jsonErrorFails", {"{\"code\":\"500\"}\n"}, {}, false},
                      StreamCase{"jsonErrorWithoutLineEndFails", {"{\"code\":\"500\"}"}, {}, false},
                      StreamCase{"readsAfterFailureIgnored", {"bad\n", "data:a\n\n"}, {}, false}),
    [](const ::testing::TestParamInfo<StreamCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvex
