/*
 * Checks the assistant panel's logic without a network by putting a lambda in place of the stream
 * starter. The lambda keeps the callback it is handed, so the test decides when text arrives.
 * sendMessage must first append the question and an empty answer, which the kept callback then
 * fills piece by piece.
 */
#include "core/common/registry/Registry.h"
#include "core/logic/ai/AiLogic.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

class AiLogicTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The starter is static and outlives the test, while the lambda installed below refers to
        // that test's locals, so it is cleared here.
        AiLogic::setStreamStarter({});
        Registry::instance().clear();
    }
};

TEST_F(AiLogicTest, RegisteredOnceWithAClosedPanel) {
    AiLogic *logic = Registry::put<AiLogic>();
    EXPECT_EQ(Registry::put<AiLogic>(), logic);
    EXPECT_FALSE(logic->state.panelVisible());
    EXPECT_FALSE(logic->state.dockedRight());
    EXPECT_TRUE(logic->state.messages.empty());
}

TEST_F(AiLogicTest, SendMessageShowsThePanelAndStreamsIntoTheEmptyAnswer) {
    std::function<void(const QString &)> feed;
    QString asked;
    AiLogic::setStreamStarter([&](const QString &q, std::function<void(const QString &)> onText) {
        asked = q;
        feed = std::move(onText);
    });
    AiLogic *logic = Registry::put<AiLogic>();
    int changes = 0;
    logic->state.panelVisible.watch(logic, [&] { ++changes; });
    logic->sendMessage("怎么查看端口");
    EXPECT_TRUE(logic->state.panelVisible());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(asked, "怎么查看端口");
    ASSERT_EQ(logic->state.messages.size(), 2u);
    EXPECT_EQ(logic->state.messages.at(0), (AiMessage{AiMessage::Role::user, "怎么查看端口"}));
    EXPECT_EQ(logic->state.messages.at(1), (AiMessage{AiMessage::Role::assistant, ""}));
    feed("用 ");
    feed("ss -lntp");
    // Pieces are appended as they come, with the space that ends the first one kept.
    EXPECT_EQ(logic->state.messages.at(1).text, "用 ss -lntp");
}

} // namespace
} // namespace tolvex
