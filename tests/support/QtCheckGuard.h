#pragma once
// Qt's QVERIFY, QCOMPARE and QTRY_ checks report to Qt Test. In a GoogleTest
// body nothing reads that report: the check returns from the body and the test
// passes. This listener turns such a failure into a failed run.
#include <QtTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

namespace tolvex::test {

class QtCheckGuard : public ::testing::EmptyTestEventListener {
public:
    // Installs the guard; the pointer stays owned by GoogleTest.
    static QtCheckGuard *install() {
        auto *guard = new QtCheckGuard;
        ::testing::UnitTest::GetInstance()->listeners().Append(guard);
        return guard;
    }

    // Qt Test's failure flag stays set once raised, so only the first test that raised it is named.
    void OnTestEnd(const ::testing::TestInfo &info) override {
        if (_seen || !QTest::currentTestFailed())
            return;
        _seen = true;
        // A Qt Test class run through qExec fails its own case.
        if (std::string_view(info.test_suite_name()).starts_with("QtTest_"))
            return;
        _unreported = true;
        std::printf("[  FAILED  ] %s.%s: a Qt Test check failed inside a GoogleTest body\n", info.test_suite_name(),
                    info.name());
    }

    // The run's result with such a failure counted.
    int result(int gtestResult) const { return _unreported ? 1 : gtestResult; }

private:
    bool _seen = false;
    bool _unreported = false;
};

} // namespace tolvex::test
