#include "core/common/util/OneShot.h"
#include "core/common/util/PostToUi.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <coroutine>
#include <stdexcept>
#include <string>
#include <thread>

namespace tolvex {
namespace {

// A coroutine the test owns: it runs at once up to its first wait, and its
// frame stays until the test destroys it, so a test can drop it mid-wait.
struct OwnedCoroutine {
    struct promise_type {
        OwnedCoroutine get_return_object() {
            return OwnedCoroutine{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    explicit OwnedCoroutine(std::coroutine_handle<promise_type> h) : handle(h) {}
    OwnedCoroutine(OwnedCoroutine &&o) noexcept : handle(std::exchange(o.handle, {})) {}
    OwnedCoroutine &operator=(OwnedCoroutine &&o) noexcept {
        destroy();
        handle = std::exchange(o.handle, {});
        return *this;
    }
    ~OwnedCoroutine() { destroy(); }
    void destroy() {
        if (handle) {
            std::exchange(handle, {}).destroy();
        }
    }
    std::coroutine_handle<promise_type> handle;
};

// What an awaiting coroutine saw when it resumed.
struct Resumption {
    std::atomic<int> count{0};
    std::atomic<int> value{0};
    std::atomic<QThread *> thread{nullptr};
    std::string error;
    // Read at resumption: whether something posted before the completion had run.
    const std::atomic<bool> *watched = nullptr;
    bool watchedWasSet = false;
};

OwnedCoroutine awaitShot(OneShot<int> shot, Resumption &r) {
    try {
        r.value = co_await shot;
    } catch (const std::runtime_error &e) {
        r.error = e.what();
    }
    if (r.watched) {
        r.watchedWasSet = r.watched->load();
    }
    r.thread = QThread::currentThread();
    ++r.count;
}

bool waitUntilResumed(const Resumption &r, int times = 1) {
    return QTest::qWaitFor([&] { return r.count.load() >= times; }, 30000);
}

// A thread with an event loop of its own, for a coroutine that waits there.
class LoopThread {
public:
    LoopThread() {
        _thread.start();
        _context.moveToThread(&_thread);
    }
    ~LoopThread() {
        _thread.quit();
        _thread.wait();
    }
    template <class F>
    void runThere(F fn) {
        QMetaObject::invokeMethod(&_context, std::move(fn), Qt::BlockingQueuedConnection);
    }
    QThread *thread() { return &_thread; }

private:
    QThread _thread;
    QObject _context;
};

TEST(OneShotTest, ResumesOnTheAwaitingThreadWhicheverThreadCompletes) {
    struct Case {
        const char *name;
        bool awaitOnLoopThread;
        bool completeOnWorker;
    };
    const Case cases[] = {
        {"UI awaits, a worker completes", false, true},
        {"UI awaits, UI completes", false, false},
        {"another loop thread awaits, a worker completes", true, true},
        {"another loop thread awaits, UI completes", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OneShot<int> shot;
        Resumption r;
        LoopThread loop;
        OwnedCoroutine waiting{{}};
        QThread *awaiting = QThread::currentThread();
        if (c.awaitOnLoopThread) {
            awaiting = loop.thread();
            loop.runThere([&] { waiting = awaitShot(shot, r); });
        } else {
            waiting = awaitShot(shot, r);
        }
        EXPECT_EQ(r.count.load(), 0);
        if (c.completeOnWorker) {
            std::thread([shot] { shot.complete(42); }).join();
        } else {
            shot.complete(42);
        }
        if (!c.awaitOnLoopThread) {
            // Never inside the completing call: through the loop, later.
            EXPECT_EQ(r.count.load(), 0);
        }
        ASSERT_TRUE(waitUntilResumed(r));
        EXPECT_EQ(r.value.load(), 42);
        EXPECT_EQ(r.thread.load(), awaiting);
        EXPECT_TRUE(shot.isDone());
    }
}

TEST(OneShotTest, AnAnswerFromAWorkerComesAfterWhatTheWorkerPostedBefore) {
    // The worker hands data to the UI, then completes; the UI awaits only
    // afterwards and must still see the data first.
    OneShot<int> shot;
    std::atomic<bool> dataHandled{false};
    std::thread([shot, &dataHandled] {
        postToUi([&dataHandled] { dataHandled = true; });
        shot.complete(5);
    }).join();
    Resumption r;
    r.watched = &dataHandled;
    OwnedCoroutine waiting = awaitShot(shot, r);
    ASSERT_TRUE(waitUntilResumed(r));
    EXPECT_TRUE(r.watchedWasSet);
    EXPECT_EQ(r.value.load(), 5);

    // Completed on the awaiting thread itself: ready at once.
    OneShot<int> local;
    local.complete(6);
    Resumption now;
    OwnedCoroutine immediate = awaitShot(local, now);
    EXPECT_EQ(now.count.load(), 1);
    EXPECT_EQ(now.value.load(), 6);
}

TEST(OneShotTest, OnlyTheFirstCompletionCounts) {
    struct Case {
        const char *name;
        bool failFirst;
    };
    for (const Case &c : {Case{"value, then value and error", false}, Case{"error, then values", true}}) {
        SCOPED_TRACE(c.name);
        OneShot<int> shot;
        Resumption a;
        Resumption b;
        OwnedCoroutine first = awaitShot(shot, a);
        OwnedCoroutine second = awaitShot(shot, b);
        if (c.failFirst) {
            shot.fail(std::make_exception_ptr(std::runtime_error("refused")));
        }
        // Racing completions from several threads: one wins, each waiter resumes once.
        std::thread t1([shot] { shot.complete(1); });
        std::thread t2([shot] { shot.complete(2); });
        std::thread t3([shot] { shot.fail(std::make_exception_ptr(std::runtime_error("late"))); });
        t1.join();
        t2.join();
        t3.join();
        ASSERT_TRUE(waitUntilResumed(a));
        ASSERT_TRUE(waitUntilResumed(b));
        QCoreApplication::processEvents();
        EXPECT_EQ(a.count.load(), 1);
        EXPECT_EQ(b.count.load(), 1);
        EXPECT_EQ(a.value.load(), b.value.load());
        EXPECT_EQ(a.error, b.error);
        if (c.failFirst) {
            EXPECT_EQ(a.error, "refused");
        } else if (a.error.empty()) {
            EXPECT_TRUE(a.value == 1 || a.value == 2);
        } else {
            EXPECT_EQ(a.error, "late");
        }
    }
}

TEST(OneShotTest, AWaiterDestroyedBeforeItResumesIsLeftAlone) {
    struct Case {
        const char *name;
        bool completeBeforeDestroying; // the resumption is already on its way
    };
    for (const Case &c :
         {Case{"destroyed, then completed", false}, Case{"completed, destroyed before the loop runs", true}}) {
        SCOPED_TRACE(c.name);
        OneShot<int> shot;
        auto dropped = std::make_unique<Resumption>();
        OwnedCoroutine waiting = awaitShot(shot, *dropped);
        Resumption kept;
        OwnedCoroutine other = awaitShot(shot, kept);
        if (c.completeBeforeDestroying) {
            std::thread([shot] { shot.complete(3); }).join();
        }
        waiting.destroy();
        dropped.reset(); // a resumption now would write into freed memory
        if (!c.completeBeforeDestroying) {
            std::thread([shot] { shot.complete(3); }).join();
        }
        ASSERT_TRUE(waitUntilResumed(kept));
        EXPECT_EQ(kept.value.load(), 3);
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace tolvex
