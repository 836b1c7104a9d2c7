// GoogleTest main for tests of the standard-C++-only emulator core.
#include "support/SkipReport.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return tolvex::test::reportSkips(RUN_ALL_TESTS());
}
