#pragma once

#include "core/storage/BoxFiles.h"

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tolvex {

// The disk worker of one box: one thread that owns the box's files and runs
// their work strictly in the order given, so the event loop never waits for
// the disk. Results come back as calls on the context object's thread.
// Appends queued back to back are written one write each and then made
// durable with one sync (each batch still succeeds or fails on its own write).
class BoxWriter {
public:
    BoxWriter(std::unique_ptr<BoxFiles> files, QObject *context);
    // Finishes the queued work, then stops the thread.
    ~BoxWriter();
    BoxWriter(const BoxWriter &) = delete;
    BoxWriter &operator=(const BoxWriter &) = delete;

    using Continuation = std::function<void()>;
    // Runs work on the worker; the continuation it returns runs on the context's thread.
    void run(std::function<Continuation(BoxFiles &)> work);

    // Appends bytes and syncs them; done(offset, error) runs on the context's thread.
    void append(QByteArray bytes, std::function<void(std::int64_t, std::exception_ptr)> done);

private:
    struct Job {
        std::function<Continuation(BoxFiles &)> work; // empty for an append
        QByteArray bytes;
        std::function<void(std::int64_t, std::exception_ptr)> appended;
    };

    void loop();
    void deliver(Continuation c);
    void runAppends(std::vector<Job> &jobs);

    std::unique_ptr<BoxFiles> _files;
    QPointer<QObject> _context;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace tolvex
