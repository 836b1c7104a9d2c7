#include "core/storage/BoxWriter.h"

#include <QMetaObject>

namespace tolvex {

BoxWriter::BoxWriter(std::unique_ptr<BoxFiles> files, QObject *context)
    : _files(std::move(files)), _context(context), _thread([this] { loop(); }) {}

BoxWriter::~BoxWriter() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
}

void BoxWriter::run(std::function<Continuation(BoxFiles &)> work) {
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(Job{std::move(work), {}, {}});
    }
    _wake.notify_one();
}

void BoxWriter::append(QByteArray bytes, std::function<void(std::int64_t, std::exception_ptr)> done) {
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(Job{{}, std::move(bytes), std::move(done)});
    }
    _wake.notify_one();
}

void BoxWriter::deliver(Continuation c) {
    if (!c) {
        return;
    }
    // The context is only destroyed after this thread has been joined.
    QMetaObject::invokeMethod(_context.data(), std::move(c), Qt::QueuedConnection);
}

void BoxWriter::loop() {
    while (true) {
        std::vector<Job> appends;
        Job job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty()) {
                return; // stopping and drained
            }
            if (_jobs.front().work) {
                job = std::move(_jobs.front());
                _jobs.pop_front();
            } else {
                while (!_jobs.empty() && !_jobs.front().work) {
                    appends.push_back(std::move(_jobs.front()));
                    _jobs.pop_front();
                }
            }
        }
        if (!appends.empty()) {
            runAppends(appends);
            continue;
        }
        Continuation c;
        try {
            c = job.work(*_files);
        } catch (...) {
            // Work reports its own errors through its continuation; nothing may escape the thread.
        }
        deliver(std::move(c));
    }
}

void BoxWriter::runAppends(std::vector<Job> &jobs) {
    struct Outcome {
        std::int64_t offset = -1;
        std::exception_ptr error;
    };
    std::vector<Outcome> outcomes(jobs.size());
    std::int64_t firstWritten = -1;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        try {
            outcomes[i].offset = _files->append(jobs[i].bytes);
            if (firstWritten < 0) {
                firstWritten = outcomes[i].offset;
            }
        } catch (...) {
            outcomes[i].error = std::current_exception();
        }
    }
    if (firstWritten >= 0) {
        try {
            _files->sync();
        } catch (...) {
            // Nothing of this round is known to be on disk: take it all back.
            const auto error = std::current_exception();
            _files->rewindTo(firstWritten);
            for (auto &o : outcomes) {
                if (!o.error) {
                    o.error = error;
                }
            }
        }
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        deliver([done = std::move(jobs[i].appended), o = outcomes[i]] { done(o.offset, o.error); });
    }
}

} // namespace tolvex
