/*
 * Checks the text conversion behind a terminal session in both directions, from listed encoding
 * labels to converters and from raw bytes to QString and back. A codec is stateful: decode and
 * encode may be handed partial characters, so the tests reuse one object across calls and compare
 * the joined output. Expected values come from hand-written byte and text pairs, or from iconv for
 * ISO-8859-16. The last test covers malformed input, characters with no mapping and an unknown
 * label.
 */
#include "core/common/const/TerminalEncodings.h"
#include "session/codec/TerminalCodec.h"

#include <gtest/gtest.h>

#include <iconv.h>

using namespace tolvex;

namespace {
// Feeds the bytes one at a time: every character is split across chunks.
QString decodeBytewise(TerminalCodec &c, const QByteArray &bytes) {
    QString out;
    for (char b : bytes) {
        // After a lead byte alone the codec has to keep it and add it to the next call; for GBK 中,
        // 0xD6 waits until 0xD0 completes it.
        out += c.decode(QByteArray(1, b));
    }
    return out;
}
} // namespace

TEST(TerminalCodec, EveryListedLabelHasAConverter) {
    // Pins the list size, so adding or removing a label fails here until the number is updated.
    ASSERT_EQ(encodings().size(), 28);
    for (const QString &label : encodings()) {
        SCOPED_TRACE(label.toStdString());
        auto codec = TerminalCodec::forLabel(label);
        ASSERT_TRUE(codec);
        EXPECT_EQ(codec->decode("abc 123\r\n"), "abc 123\r\n");
        EXPECT_EQ(codec->encode("abc 123\r\n"), "abc 123\r\n");
    }
    EXPECT_EQ(TerminalCodec::converterName("KOI8"), TerminalCodec::converterName("KOI8-R"));
    EXPECT_EQ(TerminalCodec::converterName("Latin 5 / ISO 8859-5"), "ISO-8859-5");
    // The lookup is case-sensitive: lower-case "utf-8" takes the UTF-8 route, while upper-case
    // "UTF-8" has neither a converter name nor that route.
    EXPECT_FALSE(TerminalCodec::converterName("UTF-8"));
    EXPECT_TRUE(TerminalCodec::isUtf8Route("utf-8"));
    EXPECT_FALSE(TerminalCodec::isUtf8Route("UTF-8"));
}

TEST(TerminalCodec, LegacySetsRoundTripAcrossSplitChunks) {
    struct Case {
        const char *label;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"gbk (compatible with GB-2312)", QByteArray("\xd6\xd0\xce\xc4 ok"), QString::fromUtf8("中文 ok")},
        {"Big5", QByteArray("\xa4\xa4\xa4\xe5"), QString::fromUtf8("中文")},
        {"KOI8-R", QByteArray("\xf0\xd2\xc9\xd7\xc5\xd4"), QString::fromUtf8("Привет")},
        {"KOI8-U", QByteArray("\xa4"), QString::fromUtf8("є")},
        {"cp-850", QByteArray("\x81"), QString::fromUtf8("ü")},
        {"Latin 5 / ISO 8859-5", QByteArray("\xbf"), QString::fromUtf8("П")},
        {"Latin 11 / ISO 8859-11", QByteArray("\xa1"), QString::fromUtf8("ก")},
        {"Windows-1251 / cp-1251", QByteArray("\xcf"), QString::fromUtf8("П")},
        {"Windows-1256 / cp-1256", QByteArray("\xc7"), QString::fromUtf8("ا")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto codec = TerminalCodec::forLabel(c.label);
        EXPECT_EQ(decodeBytewise(*codec, c.bytes), c.text);
        EXPECT_EQ(codec->encode(c.text), c.bytes);
    }
}

// glibc's iconv is the oracle for the one table we carry ourselves.
TEST(TerminalCodec, Iso8859_16MatchesIconv) {
    // Naming the byte order keeps iconv from emitting a byte order mark, so each input byte yields
    // one two-byte unit that fits outUnit.
    iconv_t cd = iconv_open("UTF-16LE", "ISO-8859-16");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    auto codec = TerminalCodec::forLabel("Latin 16 / ISO 8859-16");
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char16_t outUnit = 0;
        char *ip = &in, *op = reinterpret_cast<char *>(&outUnit);
        // iconv advances the pointers and lowers the counts, so they are set afresh for each byte.
        size_t il = 1, ol = 2;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << b;
        EXPECT_EQ(codec->decode(QByteArray(1, in)), QString(QChar(outUnit))) << b;
        EXPECT_EQ(codec->encode(QString(QChar(outUnit))), QByteArray(1, in)) << b;
    }
    iconv_close(cd);
    // The emoji is two UTF-16 units but still gives a single '?'.
    EXPECT_EQ(codec->encode(QString::fromUtf8("中😀")), "??");
}

TEST(TerminalCodec, MalformedInputIsReplacedAndTheStreamGoesOn) {
    auto utf8 = TerminalCodec::forLabel("no such label");
    EXPECT_EQ(utf8->name(), "UTF-8");
    // The literal is split after \xff because a hex escape would otherwise swallow the following b
    // as another digit.
    EXPECT_EQ(decodeBytewise(*utf8, QByteArray("a\xff"
                                               "b\xe4\xb8\xad")),
              QString::fromUtf8("a\xef\xbf\xbd"
                                "b中"));
    // A character cut off at the end shows once the stream ends.
    EXPECT_EQ(utf8->decode(QByteArray("x\xe4\xb8")), "x");
    // The two pending bytes of the three-byte character become one U+FFFD, not two.
    EXPECT_EQ(utf8->flushDecoder(), QString(QChar(0xFFFD)));
    auto gbk = TerminalCodec::forLabel("gbk (compatible with GB-2312)");
    // The euro sign is expected as the single byte 0x80, while the emoji, which GBK lacks, becomes
    // '?'.
    EXPECT_EQ(gbk->encode(QString::fromUtf8("a€😀")), "a\x80?");
    // A surrogate pair split between two writes is encoded whole.
    auto u = TerminalCodec::forLabel("no such label");
    const QString emoji = QString::fromUtf8("😀");
    QByteArray sent = u->encode(emoji.left(1));
    sent += u->encode(emoji.mid(1));
    EXPECT_EQ(sent, emoji.toUtf8());
}
