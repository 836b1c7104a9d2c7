#include "core/common/util/DateTime.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tolvex;

namespace {
std::int64_t utcMicros(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;
}
std::int64_t localMicros(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
}
} // namespace

TEST(DateTimeIso, ParsesTheFormsItAccepts) {
    struct Case {
        const char *text;
        std::int64_t micros;
        bool utc;
    };
    const Case cases[] = {
        {"2024-03-05T07:08:09.010", localMicros(2024, 3, 5, 7, 8, 9, 10), false},
        {"2024-03-05 07:08:09.010", localMicros(2024, 3, 5, 7, 8, 9, 10), false},
        {"2024-03-05T07:08:09.010123Z", utcMicros(2024, 3, 5, 7, 8, 9, 10) + 123, true},
        {"2024-03-05T07:08:09,5Z", utcMicros(2024, 3, 5, 7, 8, 9, 500), true},
        {"2024-03-05T07:08:09.1234567Z", utcMicros(2024, 3, 5, 7, 8, 9, 123) + 456, true},
        {"2024-03-05T07:08:09Z", utcMicros(2024, 3, 5, 7, 8, 9, 0), true},
        {"2024-03-05T07:08Z", utcMicros(2024, 3, 5, 7, 8, 0, 0), true},
        {"2024-03-05", localMicros(2024, 3, 5, 0, 0, 0, 0), false},
        {"2024-03-05T08:08:09+01", utcMicros(2024, 3, 5, 7, 8, 9, 0), true},
        {"2024-03-05T05:38:09-01:30", utcMicros(2024, 3, 5, 7, 8, 9, 0), true},
        {"2024-03-05T09:08:09+0200", utcMicros(2024, 3, 5, 7, 8, 9, 0), true},
    };
    for (const Case &c : cases) {
        const auto d = DateTime::parseIso(QString::fromLatin1(c.text));
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(d->microsSinceEpoch, c.micros) << c.text;
        EXPECT_EQ(d->utc, c.utc) << c.text;
    }
}

TEST(DateTimeIso, RefusesOtherTexts) {
    for (const char *text : {"", "yesterday", "2024-13-01", "2024-02-30", "2024-03-05T25:00", "2024-03-05T07:08:09.",
                             "2024-03-05X", "24-03-05", "2024-03-05T07:08:09+1", "2024-03-05T07:08:09Z junk"}) {
        EXPECT_FALSE(DateTime::parseIso(QString::fromLatin1(text))) << text;
    }
}

TEST(DateTimeIso, WritesWhatItReads) {
    for (const char *text : {"2024-03-05T07:08:09.010", "2024-03-05T07:08:09.010007Z", "1969-12-31T23:59:59.999999Z",
                             "2024-07-01T12:00:00.000"}) {
        EXPECT_EQ(DateTime::parseIso(QString::fromLatin1(text))->toIso(), QString::fromLatin1(text));
    }
    EXPECT_EQ(DateTime::parseIso(u"2024-03-05T07:08:09Z")->format(u"yyyy-MM-dd HH:mm:ss"), "2024-03-05 07:08:09");
}
