#include "core/model/config_models/ConfigValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tolvex;

namespace {

// What each reader makes of every type a setting can hold, including the
// texts earlier releases stored numbers as.
TEST(ConfigValuesTest, EachReaderTakesOnlyWhatItCanUse) {
    struct Case {
        const char *name;
        ConfigValue value;
        std::optional<bool> flag;
        std::optional<double> number;
        std::optional<std::int64_t> integer;
        QString text;
    };
    const Case cases[] = {
        {"absent", std::monostate{}, std::nullopt, std::nullopt, std::nullopt, ""},
        {"true", true, true, std::nullopt, std::nullopt, "true"},
        {"false", false, false, std::nullopt, std::nullopt, "false"},
        {"integer", std::int64_t(17), std::nullopt, 17.0, 17, "17"},
        {"negative", std::int64_t(-3), std::nullopt, -3.0, -3, "-3"},
        {"text number", QString(" 16.5 "), std::nullopt, 16.5, 16, " 16.5 "},
        {"text integer", QString("2"), std::nullopt, 2.0, 2, "2"},
        {"text true", QString("true"), std::nullopt, std::nullopt, std::nullopt, "true"},
        {"text word", QString("默认"), std::nullopt, std::nullopt, std::nullopt, "默认"},
        {"empty text", QString(), std::nullopt, std::nullopt, std::nullopt, ""},
        {"infinite", QString("inf"), std::nullopt, std::nullopt, std::nullopt, "inf"},
        {"not a number", QString("nan"), std::nullopt, std::nullopt, std::nullopt, "nan"},
        {"too large to be whole", QString("1e300"), std::nullopt, 1e300, std::nullopt, "1e300"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(configFlag(c.value), c.flag);
        EXPECT_EQ(configNumber(c.value), c.number);
        EXPECT_EQ(configInteger(c.value), c.integer);
        EXPECT_EQ(configText(c.value), c.text);
    }
    EXPECT_EQ(configInteger(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max())
        << "an integer is taken as it is, not through a double";
}

} // namespace
