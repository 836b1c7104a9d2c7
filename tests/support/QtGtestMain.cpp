// GoogleTest main for tests that need the application object and its event loop.
#include "GuardedApplication.h"
#include "support/SkipReport.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    tolvex::GuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return tolvex::test::reportSkips(RUN_ALL_TESTS());
}
