#include "core/model/shortcut/ShortcutModel.h"
#include "session/termpage/ShortcutActions.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

TEST(ShortcutActionsTest, StoredNamesMapToTheirActions) {
    using A = ShortcutAction;
    const std::pair<const char *, std::optional<A>> cases[] = {
        {"open_help", A::openHelp},
        {"copy_term", A::copySession},
        {"next_term", A::nextSession},
        {"previous_term", A::previousSession},
        {"close_term", A::closeSession},
        {"copy", A::copy},
        {"paste", A::paste},
        {"all_select", A::selectAll},
        {"ai", A::assistant},
        {"font_add_term", A::fontLarger},
        {"font_miniSh_term", A::fontSmaller},
        {"no_such_action", std::nullopt},
        {"", std::nullopt},
        {"Copy", std::nullopt},
    };
    for (const auto &[name, action] : cases) {
        EXPECT_EQ(ShortcutActions::actionNamed(name), action) << name;
    }
    for (const ShortcutModel &binding : ShortcutModel::defaults()) {
        EXPECT_TRUE(ShortcutActions::actionNamed(binding.name))
            << "a default binding without an action: " << binding.name.toStdString();
    }
}

TEST(ShortcutActionsTest, RunCallsTheBoundHandlerWithTheSession) {
    ShortcutActions actions;
    std::vector<std::pair<ShortcutAction, TermModel *>> ran;
    auto recorder = [&](ShortcutAction a) -> ShortcutActions::Handler {
        return [&ran, a](std::shared_ptr<TermModel> s) -> QCoro::Task<> {
            ran.emplace_back(a, s.get());
            co_return;
        };
    };
    actions.bind(ShortcutAction::copy, recorder(ShortcutAction::copy));
    actions.bind(ShortcutAction::paste, recorder(ShortcutAction::paste));
    auto *fakeSession = reinterpret_cast<TermModel *>(0x10);
    const std::shared_ptr<TermModel> session(fakeSession, [](TermModel *) {});

    EXPECT_TRUE(test::runTask(actions.run("copy", session)));
    EXPECT_TRUE(test::runTask(actions.run("paste", session)));
    EXPECT_FALSE(test::runTask(actions.run("all_select", session))) << "known but unbound";
    EXPECT_FALSE(test::runTask(actions.run("nope", session)));
    // A second binding replaces the first.
    actions.bind(ShortcutAction::copy, recorder(ShortcutAction::selectAll));
    EXPECT_TRUE(test::runTask(actions.run("copy", session)));
    const std::vector<std::pair<ShortcutAction, TermModel *>> expected{{ShortcutAction::copy, fakeSession},
                                                                       {ShortcutAction::paste, fakeSession},
                                                                       {ShortcutAction::selectAll, fakeSession}};
    EXPECT_EQ(ran, expected);
}

} // namespace
} // namespace tolvex
