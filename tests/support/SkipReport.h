#pragma once
// ctest marks an entry as skipped when its output holds this line. It is
// printed only when every test that ran passed, so a skip never hides a failure.
#include <gtest/gtest.h>

#include <cstdio>

namespace tolvex::test {

inline int reportSkips(int result) {
    const auto *unit = ::testing::UnitTest::GetInstance();
    if (result == 0 && unit->skipped_test_count() > 0)
        std::printf("\nTOLVEX-TESTS-SKIPPED: %d\n", unit->skipped_test_count());
    return result;
}

} // namespace tolvex::test
