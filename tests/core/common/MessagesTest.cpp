#include "core/i18n/Messages.h"

#include <gtest/gtest.h>

using namespace tolvex;

TEST(Messages, LookupOrderIsCurrentThenFallbackThenUnchanged) {
    struct Case {
        QString locale, key, expected;
    } cases[] = {
        {"zh_CN", "确定", "确定"},
        {"en_US", "确定", "Yes"},
        {"en_US", "确定要退出TolvexPro吗？", "Are you sure you want to quit TolvexPro?"},
        {"en_US", "AI助手", "AI助手"}, // in no table
        {"zh_CN", "AI助手", "AI助手"},
        {"fr_FR", "取消", "Cancel"}, // unknown locale falls back to en_US
    };
    for (const auto &c : cases) {
        Messages::setLocale(c.locale);
        EXPECT_EQ(Messages::tr(c.key), c.expected) << c.locale.toStdString() << " " << c.key.toStdString();
    }
    Messages::setLocale(Messages::kChinese);
}

TEST(Messages, BothTablesHoldTheSameFiftyFourKeys) {
    const auto &en = Messages::table("en_US");
    const auto &zh = Messages::table("zh_CN");
    EXPECT_EQ(en.size(), 54);
    EXPECT_EQ(zh.size(), 54);
    for (auto it = zh.begin(); it != zh.end(); ++it) {
        EXPECT_EQ(it.key(), it.value());
        EXPECT_TRUE(en.contains(it.key()));
    }
}
