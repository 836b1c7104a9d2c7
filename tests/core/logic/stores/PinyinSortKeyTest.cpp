#include "core/logic/stores/group/GroupState.h"
#include "core/logic/stores/group/PinyinSortKey.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvex::test {
namespace {

TEST(PinyinSortKeyTest, KeysOfChineseAndLatinNames) {
    struct Row {
        const char *name;
        const char *key;
    };
    const std::vector<Row> rows{
        {"测试组", "ceshizu"},
        {"web", "web"},
        {"Web Servers", "web servers"}, // blanks of the name stay
        {"生产环境-DB", "shengchanhuanjing-db"},
        {"绿色", "lvse"}, // ü as v
        {"女", "nv"},
        {"略", "lve"},
        {"銀行", "yinhang"}, // traditional read as simplified, then as the phrase
        {"银行", "yinhang"}, // the phrase's reading, not yin + xing
        {"行", "xing"},      // a lone character keeps its common reading
        {"重庆", "chongqing"},
        {"行长", "hangzhang"},
        {"测试环境服务器", "ceshihuanjingfuwuqi"},
        {"重庆-DB2", "chongqing-db2"},
        {"A组1", "azu1"},
        {"々", ""}, // no reading: contributes nothing
        {"", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(pinyinSortKey(QString::fromUtf8(r.name)), QString::fromUtf8(r.key));
    }
}

TEST(PinyinSortKeyTest, GroupsSortByKeyAndCaseOrToneDoNotMatter) {
    const QStringList names{"web", "测试组", "Alpha", "路由", "绿色", "lu", "张三", "阿里云", "数据库", "db", "大数据", "重庆"};
    std::vector<std::shared_ptr<GroupModel>> groups;
    for (const auto &n : names) {
        auto g = std::make_shared<GroupModel>();
        g->name = n;
        groups.push_back(g);
    }
    GroupState::sortGroups(groups);
    QStringList sorted;
    for (const auto &g : groups) {
        sorted << g->name;
    }
    // aliyun < alpha < ceshizu < chongqing < dashuju < db < lu < luyou < lvse < shujuku < web < zhangsan
    EXPECT_EQ(sorted, (QStringList{"阿里云", "Alpha", "测试组", "重庆", "大数据", "db", "lu", "路由", "绿色", "数据库", "web",
                                   "张三"}));

    GroupModel upper, lower, toned;
    upper.name = "WEB";
    lower.name = "web";
    EXPECT_EQ(GroupState::getSortKey(upper), GroupState::getSortKey(lower));
    toned.name = "mā";
    GroupModel toneless;
    toneless.name = "马";
    EXPECT_EQ(GroupState::getSortKey(toneless), "ma");
}

} // namespace
} // namespace tolvex::test
