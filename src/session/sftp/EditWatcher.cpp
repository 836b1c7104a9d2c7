#include "session/sftp/EditWatcher.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/OneShot.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "session/sftp/RemoteEdit.h"
#include "session/termpage/TermLogic.h"
#include "session/term/TermModel.h"

#include <QDebug>
#include <QFileInfo>
#include <QTimer>

namespace tolvex {

namespace {

TermState &termState() {
    return Registry::obtain<TermLogic>()->state;
}

template <class F>
void editEntry(std::size_t index, F &&edit) {
    EditWatcher::list().update([&](std::vector<WatchFiles> &items) {
        if (index < items.size()) {
            edit(items[index]);
        }
    });
}

} // namespace

EditWatcher::EditWatcher() : EditWatcher(Timing{}) {}

EditWatcher::EditWatcher(Timing timing, QObject *parent) : QObject(parent), _timing(std::move(timing)) {}

EditWatcher::~EditWatcher() { *_alive = false; }

QCoro::Task<> EditWatcher::waitFor(int ms) {
    if (const auto w = _timing.wait) { // a copy: the watcher may go while it waits
        co_await w(ms);
        co_return;
    }
    OneShot<> elapsed;
    QTimer::singleShot(ms, [elapsed] { elapsed.complete(); });
    co_await elapsed;
}

EditWatcher &EditWatcher::instance() {
    static EditWatcher *w = new EditWatcher; // lives as long as the application
    return *w;
}

RxList<WatchFiles> &EditWatcher::list() { return termState().watchList; }

bool EditWatcher::sessionOpen(const WatchFiles &entry) {
    TermLogic *logic = Registry::tryFind<TermLogic>();
    const std::shared_ptr<TermModel> s = logic ? logic->state.find(entry.termKey) : nullptr;
    return s && s->sftp;
}

void EditWatcher::start() {
    if (_started) {
        return;
    }
    _started = true;
    startDetached(loop());
}

QCoro::Task<> EditWatcher::loop() {
    const std::shared_ptr<bool> alive = _alive;
    for (;;) {
        try {
            co_await pass();
        } catch (const std::exception &e) {
            qDebug().noquote() << "watch pass failed:" << e.what(); // the next pass tries again
        }
        if (!*alive) {
            co_return;
        }
        co_await waitFor(_timing.passIntervalMs);
        if (!*alive) {
            co_return;
        }
    }
}

QCoro::Task<> EditWatcher::pass() {
    const std::shared_ptr<bool> alive = _alive;
    // Entries are only ever appended: an index stays the entry's, and those
    // added during the pass's waits are looked at in this pass too. Without a
    // terminal page nothing is watched, and the loop registers nothing.
    for (std::size_t i = 0;; ++i) {
        TermLogic *logic = Registry::tryFind<TermLogic>();
        if (!logic || i >= logic->state.watchList.size()) {
            break;
        }
        const WatchFiles e = logic->state.watchList.at(i);
        try {
            const QFileInfo info(e.localPath);
            if (!info.exists()) {
                qDebug().noquote() << "File does not exist: " << e.localPath;
                continue;
            }
            const QDateTime t = info.lastModified();
            if (t <= e.lastModified) {
                continue;
            }
            if (!sessionOpen(e)) {
                continue; // noticed again once the file is opened from a live session
            }
            qDebug().noquote() << "File changed: " << e.localPath;
            editEntry(i, [&](WatchFiles &w) { w.lastModified = t; });
            if (e.isUploading) {
                qDebug().noquote() << "当前文件正在上传，标记需要再次上传";
                editEntry(i, [](WatchFiles &w) { w.needsUpload = true; });
                continue;
            }
            co_await waitFor(_timing.settleMs);
            if (!*alive) {
                co_return;
            }
            if (QFileInfo(e.localPath).lastModified() > t) {
                qDebug().noquote() << "文件在等待期间再次修改，跳过这次上传";
                continue;
            }
            if (list().at(i).isUploading) {
                editEntry(i, [](WatchFiles &w) { w.needsUpload = true; });
                continue;
            }
            editEntry(i, [](WatchFiles &w) { w.isUploading = true; });
            startDetached(upload(i));
        } catch (const std::exception &ex) {
            qDebug().noquote() << "Error monitoring file: " << e.localPath << ", Error: " << ex.what();
        }
    }
}

QCoro::Task<> EditWatcher::upload(std::size_t index) {
    const std::shared_ptr<bool> alive = _alive;
    const QString local = list().at(index).localPath;
    emit uploadStarted(local);
    for (bool again = true; again;) {
        const WatchFiles e = list().at(index);
        QString failure;
        try {
            const std::shared_ptr<TermModel> session = termState().find(e.termKey);
            if (!session) {
                throw SshError(QStringLiteral("the session of this file is closed"));
            }
            co_await RemoteEdit::writeBack(session, e.localPath, e.remotePath.toUtf8());
            qDebug().noquote() << "✅ 上传完成: " << e.remotePath;
        } catch (const std::exception &ex) {
            failure = QString::fromUtf8(ex.what());
        }
        if (!failure.isEmpty()) {
            qDebug().noquote() << "❌ 上传失败: " << failure;
            showToastFlat(QStringLiteral("上传失败"), failure, ToastKind::error);
        }
        again = list().at(index).needsUpload;
        if (again) {
            qDebug().noquote() << "检测到本次上传期间发生新的修改，重新触发上传";
            editEntry(index, [](WatchFiles &w) { w.needsUpload = false; });
        } else {
            editEntry(index, [](WatchFiles &w) { w.isUploading = false; });
        }
        if (*alive) { // the list is the application's: its marks are kept up to date either way
            emit uploadEnded(local, failure.isEmpty(), failure);
        }
    }
}

} // namespace tolvex
