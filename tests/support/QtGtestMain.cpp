// GoogleTest main for tests that need the application object and its event loop.
#include "GuardedApplication.h"
#include "support/ProcessStateGuard.h"
#include "support/QtCheckGuard.h"
#include "support/SkipReport.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    tolvex::GuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const auto *guard = tolvex::test::QtCheckGuard::install();
    const auto *state = tolvex::test::ProcessStateGuard::install();
    return tolvex::test::reportSkips(state->result(guard->result(RUN_ALL_TESTS())));
}
