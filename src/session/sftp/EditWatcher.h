#pragma once

#include "core/common/reactive/Observable.h"
#include "core/model/sftp/FileItem.h"

#include <QObject>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tolvex {

// The one watch loop of the application over TermState::watchList: a pass
// looks at every local copy, and a copy whose modification time moved on
// and then stays put for the settle wait is written back (RemoteEdit) through
// the session it was opened from; the next pass starts an interval after a
// pass ends. Uploads run beside the loop: a change seen while its entry
// uploads marks it, and that upload runs once more. A failed upload is
// toasted; the next change tries again. Entries of a closed session are
// left alone until the file is opened again from a live one. UI thread.
class EditWatcher : public QObject {
    Q_OBJECT
public:
    // The waits: tests give their own and complete them at the moment they choose.
    struct Timing {
        int passIntervalMs = 1000;
        int settleMs = 1000;
        std::function<QCoro::Task<>(int ms)> wait; // empty: a timer
    };
    EditWatcher();
    explicit EditWatcher(Timing timing, QObject *parent = nullptr);
    // A loop or upload still waiting stops where it wakes.
    ~EditWatcher() override;

    // The application's watcher, with the default waits.
    static EditWatcher &instance();
    // The application-wide list (TermState::watchList).
    static RxList<WatchFiles> &list();

    // Starts the loop; every later call does nothing.
    void start();
    bool started() const { return _started; }

    // One pass over the list (the loop's, or a test's own).
    QCoro::Task<> pass();

    // True when the session of the entry is open.
    static bool sessionOpen(const WatchFiles &entry);

signals:
    // An entry's upload began (isUploading is set).
    void uploadStarted(const QString &localPath);
    // An entry's upload ended; failed with the reason when it did.
    void uploadEnded(const QString &localPath, bool ok, const QString &error);

private:
    QCoro::Task<> waitFor(int ms);
    QCoro::Task<> loop();
    QCoro::Task<> upload(std::size_t index);
    Timing _timing;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _started = false;
};

} // namespace tolvex
