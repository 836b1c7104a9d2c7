#include "core/common/registry/Registry.h"

#include <gtest/gtest.h>

using namespace tolvex;

namespace {

int innerBuilt = 0;
int outerInits = 0;

class InnerState : public Controller {
public:
    InnerState() { ++innerBuilt; }
    int value = 0;
};

// A store-like controller whose constructor registers its state.
class OuterStore : public Controller {
public:
    OuterStore() : state(Registry::put<InnerState>()) {}
    void onInit() override { ++outerInits; }
    InnerState *state;
};

class Other : public Controller {};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Registry::instance().clear();
        innerBuilt = 0;
        outerInits = 0;
    }
    void TearDown() override { Registry::instance().clear(); }
};

} // namespace

TEST_F(RegistryTest, FindOrRegisterKeepsTheFirstInstanceAfterRunningTheConstructor) {
    auto *first = Registry::put<OuterStore>();
    first->state->value = 7;
    auto *second = Registry::put<OuterStore>();

    EXPECT_EQ(first, second);
    EXPECT_EQ(innerBuilt, 2) << "the dropped object's constructor still ran its registrations";
    EXPECT_EQ(Registry::find<InnerState>()->value, 7) << "the first state instance is kept";
    EXPECT_EQ(outerInits, 1) << "onInit runs once, only for the instance handed out";
}

TEST_F(RegistryTest, LookingUpAMissingTypeIsAnError) {
    EXPECT_THROW(Registry::find<Other>(), RegistryError);
    EXPECT_EQ(Registry::tryFind<Other>(), nullptr);
    EXPECT_FALSE(Registry::isRegistered<Other>());
}

TEST_F(RegistryTest, RemovalMakesTheNextRegistrationBuildAFreshInstance) {
    auto *first = Registry::put<Other>();
    EXPECT_TRUE(Registry::remove<Other>());
    EXPECT_FALSE(Registry::isRegistered<Other>());
    auto *second = Registry::put<Other>();
    EXPECT_TRUE(Registry::isRegistered<Other>());
    EXPECT_FALSE(Registry::remove<InnerState>());
    (void)first;
    (void)second;
}

TEST_F(RegistryTest, DialogScopeDeletesItsInstancesAndPageScopeMarksThem) {
    auto &r = Registry::instance();
    auto *global = Registry::put<InnerState>(); // start-up: tied to nothing

    const auto dialog = r.openScope();
    {
        ScopeGuard g(dialog);
        Registry::put<Other>();
        EXPECT_EQ(Registry::put<InnerState>(), global) << "present instances keep their own tie";
    }
    r.disposeScope(dialog);
    EXPECT_FALSE(Registry::isRegistered<Other>());
    EXPECT_TRUE(Registry::isRegistered<InnerState>());

    const auto page = r.openScope();
    Other *onPage;
    {
        ScopeGuard g(page);
        onPage = Registry::put<Other>();
    }
    r.markScope(page);
    EXPECT_EQ(Registry::find<Other>(), onPage) << "marked instances stay until the next registration";
    EXPECT_NE(Registry::put<Other>(), onPage) << "the next registration replaces a marked instance";
}
