/*
 * Checks the value side of the market: reading a record from JSON and printing it, choosing which
 * page buttons to show, and finding placeholders in a command text. No controller or running
 * service is involved; each test passes input to one function and compares the result. For
 * records, one table of member rules drives the missing, null and mistyped cases, so a new member
 * needs a row there to be covered.
 */
#include "core/logic/pages/command_market/MarketPageButtons.h"
#include "core/model/RecordFormatError.h"
#include "core/logic/pages/command/CommandParams.h"
#include "core/model/command_market/CommandMarketModel.h"
#include "support/FakeService.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvex::test {
namespace {

struct MemberRule {
    const char *key;
    bool required;
    Json wrongType;
};

// Every member of the record, with whether it may be left out and a value of the wrong JSON type.
const std::vector<MemberRule> &memberRules() {
    // The wrong values are chosen close to the right ones, so that silent conversion would be
    // noticed: 2.5 and even 3.0 for whole numbers, "false" and 0 for booleans, "0" for a number.
    static const std::vector<MemberRule> rules = {
        {"id", true, 12},
        {"parentId", true, "0"},
        {"userId", false, "7"},
        {"classId", true, 2.5},
        {"title", false, 3},
        {"remark", false, Json::array()},
        {"content", true, false},
        {"share", true, true},
        {"score", true, "0"},
        {"useNum", true, 3.0},
        {"likeNum", true, Json::object()},
        {"createTime", true, 0},
        {"updateTime", true, 0},
        {"deleted", true, false},
        {"commandClassName", true, 1},
        {"myself", true, 1},
        {"use", true, "false"},
        {"like", true, 0},
        {"userName", true, 5},
        {"syncCommandId", true, 99},
    };
    return rules;
}

TEST(CommandMarketModelTest, ReadsEveryMember) {
    Json json = marketRecord("r-1", "列出", "ls {[$dir]}");
    // These two are set to true so that they differ from like, which stays false; a reader that
    // mixed up the members would be caught.
    json["myself"] = true;
    json["use"] = true;
    const CommandMarketModel m = CommandMarketModel::fromJson(json);
    EXPECT_EQ(m.id, "r-1");
    EXPECT_EQ(m.userId, 7);
    EXPECT_EQ(m.classId, 2);
    EXPECT_EQ(m.title, "列出");
    EXPECT_EQ(m.content, "ls {[$dir]}");
    EXPECT_EQ(m.useNum, 3);
    EXPECT_EQ(m.updateTime, "2024-05-02 11:30:00");
    EXPECT_TRUE(m.myself);
    EXPECT_TRUE(m.use);
    EXPECT_FALSE(m.like);
    EXPECT_EQ(m.userName, "ann");
    EXPECT_EQ(m.syncCommandId, "sync-r-1");
}

TEST(CommandMarketModelTest, RefusesMissingNullAndMistypedMembersByName) {
    for (const MemberRule &rule : memberRules()) {
        SCOPED_TRACE(rule.key);
        Json missing = marketRecord("r");
        missing.erase(rule.key);
        Json null = marketRecord("r");
        null[rule.key] = nullptr;
        Json wrong = marketRecord("r");
        wrong[rule.key] = rule.wrongType;
        for (const Json *json : {&missing, &null}) {
            // Leaving a member out and setting it to null are treated alike. Both are errors just
            // for required members.
            if (rule.required) {
                EXPECT_THROW(CommandMarketModel::fromJson(*json), RecordFormatError);
            } else {
                EXPECT_NO_THROW(CommandMarketModel::fromJson(*json));
            }
        }
        try {
            // A wrong type is refused for optional members too; their fallback covers absence and
            // null, not a bad value.
            CommandMarketModel::fromJson(wrong);
            ADD_FAILURE() << "a mistyped member was read";
        } catch (const RecordFormatError &e) {
            // The quotes are part of the search, so "use" isn't satisfied by a message about
            // "userId" or "useNum".
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + rule.key + "\""), std::string::npos) << e.what();
        }
    }
}

TEST(CommandMarketModelTest, OptionalMembersFallBack) {
    Json json = marketRecord("r");
    json.erase("userId");
    json["title"] = nullptr;
    json.erase("remark");
    const CommandMarketModel m = CommandMarketModel::fromJson(json);
    EXPECT_EQ(m.userId, 0);
    EXPECT_EQ(m.title, "");
    EXPECT_EQ(m.remark, "");
    // A value that isn't an object is refused with the same exception type as a bad member, so
    // callers have one type to catch.
    EXPECT_THROW(CommandMarketModel::fromJson(Json::array()), RecordFormatError);
}

TEST(CommandMarketModelTest, TextFormNamesFieldsInOrderWithoutSyncId) {
    // This record does have a sync id, "sync-r-9", so its absence from the text is a property of
    // the output and not of the input.
    const CommandMarketModel m = CommandMarketModel::fromJson(marketRecord("r-9", "t", "c"));
    EXPECT_EQ(m.toString(),
              "CommandMarketModel{id: r-9, parentId: 0, userId: 7, classId: 2, title: t, remark: 备注, content: c, "
              "share: 1, score: 0, useNum: 3, likeNum: 0, createTime: 2024-05-01 10:00:00, "
              "updateTime: 2024-05-02 11:30:00, deleted: 0, commandClassName: 网络, myself: false, use: false, "
              "like: false, userName: ann}");
}

TEST(MarketPageButtonsTest, LayoutAroundTheCurrentPage) {
    // The row shows up to three pages on each side of the current one, plus the first and last.
    // For page 5 of 10 that is 2 to 8: 1 touches it, so no gap is needed, while 9 is left out and
    // becomes a gap before 10. Page 6 gives 3 to 9, and the gap moves to the left. No pages give
    // an empty row.
    constexpr int gap = MarketPageButtons::kGap;
    struct Case {
        int current, total;
        std::vector<int> row;
    } cases[] = {
        {1, 0, {}},
        {1, 1, {1}},
        {1, 10, {1, 2, 3, 4, gap, 10}},
        {4, 10, {1, 2, 3, 4, 5, 6, 7, gap, 10}},
        {5, 10, {1, 2, 3, 4, 5, 6, 7, 8, gap, 10}},
        {6, 10, {1, gap, 3, 4, 5, 6, 7, 8, 9, 10}},
        {7, 10, {1, gap, 4, 5, 6, 7, 8, 9, 10}},
        {10, 10, {1, gap, 7, 8, 9, 10}},
        // Next to an edge the jump button follows its neighbour without a gap.
        {5, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {3, 5, {1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MarketPageButtons::layout(c.current, c.total), c.row) << c.current << "/" << c.total;
    }
}

TEST(CommandPlaceholdersTest, RecordsEachPlaceholderWithUtf16Offsets) {
    struct Case {
        QString text;
        // The end is exclusive. "ps -rf | grep " has 14 units and the placeholder 3 + 4 + 2 = 9,
        // so it spans 14 to 23. A name runs from the first opening to the nearest "]}", which is
        // why it may contain "]" or another opening, and an unclosed opening yields nothing.
        std::vector<std::tuple<int, int, std::string>> records; // start, end, name
    } cases[] = {
        {"ps -rf | grep {[$进程名称]}", {{14, 23, "进程名称"}}},
        {"mkdir {[$文件夹名称]}", {{6, 16, "文件夹名称"}}},
        {"{[$]}", {{0, 5, ""}}},
        {"{[$a]}{[$a]}", {{0, 6, "a"}, {6, 12, "a"}}},
        {"{[$a]b]}", {{0, 8, "a]b"}}},
        {"{[$x", {}},
        {"{[${[$n]}", {{0, 9, "{[$n"}}},
        // A character outside the BMP counts two units.
        {QString::fromUtf8("\xF0\x9F\x98\x80 {[$p]}"), {{3, 9, "p"}}},
        {QString::fromUtf8("{[$\xF0\x9F\x98\x80]}"), {{0, 7, "\xF0\x9F\x98\x80"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto records = extractSpecialParams(c.text);
        // Stops on a different count, because the loop reads both lists with the same index.
        ASSERT_EQ(records.size(), c.records.size());
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            const auto &[start, end, name] = c.records[i];
            const auto &r = records[i];
            // Comparing the dumped text of ordered JSON checks the order of the members as well as
            // their values.
            EXPECT_EQ(r.dump(), nlohmann::ordered_json({{"index", {{"start", start}, {"end", end}}},
                                                        {"content", "{[$" + name + "]}"},
                                                        {"paramName", name}})
                                    .dump());
        }
    }
}

TEST(CommandPlaceholdersTest, NoPlaceholderSpansALineBreak) {
    for (const char16_t brk : {u'\n', u'\r', u'\u2028', u'\u2029'}) {
        SCOPED_TRACE(int(brk));
        // The broken opening takes 4 units, the line break 1 and "b]} " 4, so the intact
        // placeholder starts at 9. It must still be found after the broken one is passed over.
        const QString broken = QStringLiteral("{[$a") + QChar(brk) + QStringLiteral("b]} {[$c]}");
        const auto records = extractSpecialParams(broken);
        // Moves on to the next line break instead of ending the test, and keeps the checks below
        // from reading a record that isn't there.
        if (records.size() != 1u) {
            ADD_FAILURE() << records.dump();
            continue;
        }
        EXPECT_EQ(records[0]["paramName"], "c");
        EXPECT_EQ(records[0]["index"]["start"], 9);
    }
}

} // namespace
} // namespace tolvex::test
