/*
 * Checks how a command proposal is picked out of an assistant's JSON answer, and how such an
 * answer is turned into readable text. proposedCommand looks for a tagged object in a plain text,
 * an object's value or an array's element, and gives nothing when none fits. textForm is tested
 * separately and shares no state with it.
 */
#include "core/logic/pages/ai/AssistantAnswer.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

TEST(AssistantAnswerTest, TheFirstTaggedObjectWithBothTextsIsTheProposal) {
    using Command = AssistantAnswer::Command;
    struct Case {
        const char *name;
        Json answer;
        std::optional<Command> expected;
    };
    // A proposal needs a closed tag around valid JSON that is an object with both fields as texts.
    // Failing any one of these gives nullopt rather than an error, and a null answer does too.
    const Case cases[] = {
        {"tagged in a text", Json("好的<结果>\n{\"command\": \"df -h\", \"description\": \"查看磁盘用量\"}\n</结果>"),
         Command{"df -h", QStringLiteral("查看磁盘用量")}},
        {"inside an object's text",
         Json{{"reply", "<结果>{\"command\": \"uptime\", \"description\": \"运行时间\"}</结果>"}},
         Command{"uptime", QStringLiteral("运行时间")}},
        {"inside an array", Json::array({1, "<结果>{\"command\": \"w\", \"description\": \"who\"}</结果>"}),
         Command{"w", "who"}},
        {"the first of two",
         Json("<结果>{\"command\": \"a\", \"description\": \"1\"}</结果>"
              "<结果>{\"command\": \"b\", \"description\": \"2\"}</结果>"),
         Command{"a", "1"}},
        {"no tag", Json("不知道"), std::nullopt},
        {"tagged text not an object", Json("<结果>[1, 2]</结果>"), std::nullopt},
        {"no description", Json("<结果>{\"command\": \"ls\"}</结果>"), std::nullopt},
        {"command not a text", Json("<结果>{\"command\": 1, \"description\": \"x\"}</结果>"), std::nullopt},
        {"broken JSON inside", Json("<结果>{\"command\": \"ls\", }</结果>"), std::nullopt},
        {"unclosed tag", Json("<结果>{\"command\": \"ls\", \"description\": \"x\"}"), std::nullopt},
        {"null", Json(), std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AssistantAnswer::proposedCommand(c.answer), c.expected) << c.name;
    }
}

TEST(AssistantAnswerTest, TextFormShowsTextsUnquotedAndOtherValuesAsJson) {
    // The escaped quotes inside "a" come out bare, and keys lose their quotes at both levels.
    const Json answer = Json::parse(R"({"a": "x \"y\"", "b": [1, true, null], "c": {"d": 2.5}})");
    EXPECT_EQ(AssistantAnswer::textForm(answer), QString(R"({a: x "y", b: [1, true, null], c: {d: 2.5}})"));
}

} // namespace
} // namespace tolvex
