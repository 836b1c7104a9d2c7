#pragma once
// The registry, the terminal theme and the window background are process-wide:
// a test that leaves them changed makes the tests after it depend on the order
// they run in. This listener fails such a test by name and puts the values
// back, so the next test starts from what the previous one found.
#include "core/common/registry/Registry.h"
#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/TermTheme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <typeindex>
#include <vector>

namespace tolvex::test {

class ProcessStateGuard : public ::testing::EmptyTestEventListener {
public:
    // Installs the guard; the pointer stays owned by GoogleTest.
    static ProcessStateGuard *install() {
        auto *guard = new ProcessStateGuard;
        ::testing::UnitTest::GetInstance()->listeners().Append(guard);
        return guard;
    }

    void OnTestStart(const ::testing::TestInfo &) override { _found = State::now(); }

    void OnTestEnd(const ::testing::TestInfo &info) override {
        // What the test let go of goes now, not during the next test (a
        // controller waiting for deletion still follows the theme).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const State left = State::now();
        const QStringList changes = _found.differencesTo(left);
        if (changes.isEmpty()) {
            return;
        }
        _unreported = true;
        std::printf("[  FAILED  ] %s.%s: left process-wide state changed: %s\n", info.test_suite_name(), info.name(),
                    qPrintable(changes.join(QStringLiteral("; "))));
        _found.restore();
    }

    // The run's result with such a test counted.
    int result(int gtestResult) const { return _unreported ? 1 : gtestResult; }

private:
    struct State {
        std::vector<std::type_index> registered;
        QString theme;
        int brightness = 1;
        QString image;
        int opacity = 0;

        static State now() {
            State s;
            s.registered = Registry::instance().registeredTypes();
            std::sort(s.registered.begin(), s.registered.end());
            s.theme = TermTheme::currentThemeName().value();
            s.brightness = mainThemeModel().value();
            s.image = backGroundImg().value();
            s.opacity = backGroundOpa().value();
            return s;
        }

        QStringList differencesTo(const State &after) const {
            QStringList out;
            if (registered != after.registered) {
                QStringList added;
                for (const auto &t : after.registered) {
                    if (!std::binary_search(registered.begin(), registered.end(), t)) {
                        added << readable(t);
                    }
                }
                out << QStringLiteral("registry (%1 types before, %2 after; new: %3)")
                           .arg(registered.size())
                           .arg(after.registered.size())
                           .arg(added.join(QStringLiteral(", ")));
            }
            if (theme != after.theme) {
                out << QStringLiteral("terminal theme %1 -> %2").arg(theme, after.theme);
            }
            if (brightness != after.brightness) {
                out << QStringLiteral("mainThemeModel %1 -> %2 (theme %3)")
                           .arg(brightness)
                           .arg(after.brightness)
                           .arg(after.theme);
            }
            if (image != after.image) {
                out << QStringLiteral("background image '%1' -> '%2'").arg(image, after.image);
            }
            if (opacity != after.opacity) {
                out << QStringLiteral("background transparency %1 -> %2").arg(opacity).arg(after.opacity);
            }
            return out;
        }

        // Back to what the test found. Instances it added go (a registry that
        // held others keeps them: what it held is not rebuilt).
        void restore() const {
            if (registered.empty()) {
                Registry::instance().clear();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            TermTheme::currentThemeName().set(theme);
            mainThemeModel().set(brightness);
            backGroundImg().set(image);
            backGroundOpa().set(opacity);
        }

        static QString readable(const std::type_index &t) {
            int status = 0;
            char *name = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
            const QString out = QString::fromLatin1(status == 0 && name ? name : t.name());
            std::free(name);
            return out;
        }
    };

    State _found;
    bool _unreported = false;
};

} // namespace tolvex::test
