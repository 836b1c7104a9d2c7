#pragma once

#include "core/common/registry/Registry.h"
#include "core/common/util/Toast.h"

#include <functional>
#include <memory>

namespace tolvex::test {

// A toast presenter that hands every toast shown to the test.
class ToastRecorder : public ToastPresenter {
public:
    using Sink = std::function<void(const ToastMessage &)>;

    explicit ToastRecorder(Sink sink) : _sink(std::move(sink)) {}
    void present(const ToastMessage &message) override { _sink(message); }

    // Registers a recorder in place of any presenter there; it goes with the
    // registry's next clear, or with Registry::remove<ToastPresenter>().
    static void install(Sink sink) {
        Registry::remove<ToastPresenter>();
        ScopeGuard runLong(Registry::kNoScope);
        Registry::put<ToastPresenter>(std::unique_ptr<ToastPresenter>(std::make_unique<ToastRecorder>(std::move(sink))));
    }

private:
    Sink _sink;
};

} // namespace tolvex::test
