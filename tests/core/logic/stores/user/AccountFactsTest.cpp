#include "core/logic/stores/user/AccountFacts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tolvex::test {
namespace {

TEST(AccountFactsTest, MaskedIdKeepsFourAndFourOfLongIds) {
    struct Case {
        std::optional<QString> id;
        QString shown;
    };
    const Case cases[] = {
        {std::nullopt, "--"},
        {"", "--"},
        {"abcdefg", "--"},                                    // 7 characters
        {"abcdefgh", "abcd****efgh"},                         // 8 characters
        {"0123456789ab", "0123****89ab"},                     // 12 characters
        {"5f2b9c0e7d4a4e61b3c8a1f09e6d2c47", "5f2b****2c47"}, // 32 characters: 12 shown
        // Six characters, one outside the BMP: 7 UTF-16 units, still too short.
        {QString::fromUtf8("ab\xF0\x9F\x98\x80"
                           "cde"),
         "--"},
        // Seven characters, 8 UTF-16 units: masked by units, the pair cut at the front.
        {QString::fromUtf8("abc\xF0\x9F\x98\x80"
                           "defg")
             .left(8),
         QString::fromUtf8("abc") + QString::fromUtf8("\xF0\x9F\x98\x80").left(1) + "****" +
             QString::fromUtf8("\xF0\x9F\x98\x80").right(1) + "def"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AccountFacts::maskedId(c.id), c.shown) << (c.id ? c.id->toStdString() : "(none)");
    }
}

// Local time of the test runs 8 hours ahead of UTC, so a text read as UTC
// instead of local time lands on another day.
class AccountDaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *tz = std::getenv("TZ");
        _savedTz = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "TST-8", 1);
        tzset();
    }
    void TearDown() override {
        if (_savedTz) {
            setenv("TZ", _savedTz->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    std::optional<std::string> _savedTz;
};

TEST_F(AccountDaysTest, WholeDaysTowardZeroFromTheRegistrationText) {
    const QDateTime now(QDate(2024, 5, 2), QTime(12, 0), Qt::LocalTime);
    struct Case {
        std::optional<QString> createAt;
        qint64 days;
        const char *why;
    };
    const Case cases[] = {
        {std::nullopt, 0, "no createAt"},
        {"", 0, "empty"},
        {"gestern", 0, "not a date-time"},
        {"2024-13-40T00:00:00", 0, "impossible date"},
        {"2024-05-01T00:00:00", 1, "36 hours ago, local"},
        {"2024-05-01T13:00:00", 0, "23 hours ago, local"},
        {"2024-05-01T00:00:00.000", 1, "with milliseconds"},
        {"2024-04-22T12:00:00", 10, "exactly ten days"},
        {"2024-04-22T12:00:01", 9, "one second short of ten days"},
        // 04:00 UTC is 12:00 local: 10 days; read as local it would be 10 days 8 hours too.
        {"2024-04-22T04:00:00Z", 10, "UTC"},
        {"2024-04-22T05:00:00Z", 9, "UTC, one hour short"},
        {"2024-04-22T12:00:00+08:00", 10, "offset"},
        {"2024-05-03T11:00:00", 0, "23 hours ahead: toward zero, not down"},
        {"2024-05-04T00:00:00", -1, "36 hours ahead"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AccountFacts::daysSince(c.createAt, now), c.days) << c.why;
    }
}

TEST_F(AccountDaysTest, ATextWithoutZoneIsLocalTime) {
    // 28 hours ago in local time; as UTC it would be 20 hours ago.
    const QDateTime now(QDate(2024, 5, 2), QTime(4, 0), Qt::LocalTime);
    EXPECT_EQ(AccountFacts::daysSince(QStringLiteral("2024-05-01T00:00:00"), now), 1);
    EXPECT_EQ(AccountFacts::daysSince(QStringLiteral("2024-05-01T00:00:00Z"), now), 0);
}

} // namespace
} // namespace tolvex::test
