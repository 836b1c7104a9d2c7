#include "view/desktop/term/widget/sftp/SftpWidgetState.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/FileUtil.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/model/config_models/ConfigValues.h"
#include "core/model/sftp/FileListing.h"
#include "core/model/sftp/PermissionBits.h"
#include "session/sftp/RemotePath.h"
#include "session/sftp/SftpFileOps.h"
#include "session/ssh/SftpChannel.h"
#include "session/ssh/SshTypes.h"
#include "session/termpage/TermLogic.h"
#include "session/term/TermModel.h"

#include <QDebug>
#include <QElapsedTimer>

namespace tolvex {

namespace {

FileItem itemOf(const RemoteEntry &e) {
    FileItem f;
    f.name = e.name;
    f.type = e.isDirectory ? QStringLiteral("folder") : FileListing::fileType(e.name);
    f.size = e.size.value_or(0);
    f.modifiedSecs = e.modifiedSecs.value_or(0);
    f.permissions = e.permissions.value_or(0);
    return f;
}

} // namespace

SftpWidgetState::Clock SftpWidgetState::steadyClock() {
    return [] {
        static QElapsedTimer started = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return started.elapsed();
    };
}

SftpWidgetState::SftpWidgetState(std::shared_ptr<TermModel> session, Clock clock, QObject *parent)
    : QObject(parent), _session(std::move(session)), _clock(std::move(clock)) {
    if (auto *logic = Registry::tryFind<TermLogic>()) {
        termState = &logic->state;
    }
    configServiceLogic = Registry::put<ConfigServiceLogic>();
}

SftpWidgetState::~SftpWidgetState() { *_alive = false; }

void SftpWidgetState::start() {
    if (_session) {
        _setPath(_session->currentDir().toUtf8());
        startDetached(loadFiles(path()));
    }
    startDetached(getConfig());
    _watchSession();
}

void SftpWidgetState::setTermModel(std::shared_ptr<TermModel> session) {
    if (session == _session) {
        return;
    }
    _session = std::move(session);
    ++_generation; // what the previous session still lists is not shown here
    _watchSession();
    if (_session && _session->sftpFiles.empty()) {
        startDetached(loadFiles(path()));
    }
}

void SftpWidgetState::_watchSession() {
    disconnect(_dirWatch);
    if (_session) {
        _dirWatch = _session->currentDir.watch(this, [this] { _follow(); });
    }
}

QByteArray SftpWidgetState::parentFolder(const QByteArray &folder) {
    QByteArray p = folder;
    while (p.size() > 1 && p.endsWith('/')) {
        p.chop(1);
    }
    const qsizetype slash = p.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : p.left(slash);
}

QByteArray SftpWidgetState::path() const { return _session ? _session->sftpPathController() : QByteArray("/"); }

QByteArray SftpWidgetState::childPath(const QByteArray &name) const { return RemotePath::child(path(), name); }

void SftpWidgetState::_setPath(const QByteArray &folder) {
    if (_session) {
        _session->sftpPathController.set(folder.isEmpty() ? QByteArray("/") : folder);
    }
}

QCoro::Task<> SftpWidgetState::loadFiles(QByteArray folder) {
    const auto alive = _alive;
    const auto session = _session;
    const std::uint64_t generation = ++_generation;
    if (!session) {
        co_return;
    }
    session->sftpFiles.clear();
    const std::shared_ptr<SftpChannel> sftp = session->sftp;
    if (!sftp) {
        emit loaded(folder, false);
        co_return;
    }
    std::vector<RemoteEntry> entries;
    bool ok = true;
    try {
        auto listing = SftpFileOps::list(*sftp, folder);
        entries = co_await listing;
    } catch (const std::exception &e) {
        qDebug().noquote() << "Failed to load files: " << e.what();
        ok = false;
    }
    if (!*alive || generation != _generation) {
        co_return; // a newer load decides what is shown
    }
    std::vector<FileItem> items;
    items.reserve(entries.size());
    for (const RemoteEntry &e : entries) {
        items.push_back(itemOf(e));
    }
    FileListing::sort(items);
    session->sftpFiles.assign(std::move(items));
    emit loaded(folder, ok);
}

bool SftpWidgetState::refreshFiles() {
    const qint64 now = _clock();
    const QByteArray folder = path();
    // The throttle drops repeated reloads of one folder; a navigation to
    // another folder always loads it, so the rows never belong to a folder
    // other than the one the path field names.
    if (lastRefresh && now - *lastRefresh <= kRefreshIntervalMs && folder == _lastRefreshPath) {
        qDebug().noquote() << "刷新操作过于频繁，已忽略";
        return false;
    }
    lastRefresh = now;
    _lastRefreshPath = folder;
    startDetached(loadFiles(folder));
    return true;
}

void SftpWidgetState::navigateToFolder(const QByteArray &name, Mode mode) {
    if (mode == Mode::Absolute) {
        _setPath(name);
    } else if (name == "..") {
        if (path() != "/") {
            _setPath(parentFolder(path()));
        }
    } else if (name != ".") {
        _setPath(childPath(name));
    }
    refreshFiles();
}

void SftpWidgetState::submitPath(const QString &text) {
    if (text == FileItem::shown(path())) {
        refreshFiles(); // keeps the bytes of a folder whose name is not UTF-8
        return;
    }
    const QByteArray typed = text.toUtf8();
    navigateToFolder(typed, typed.startsWith('/') ? Mode::Absolute : Mode::Relative);
}

QCoro::Task<> SftpWidgetState::getConfig() {
    const auto alive = _alive;
    auto loading = configServiceLogic->loadConfig(QStringLiteral("sftp_download_path"));
    const std::shared_ptr<ConfigItem> item = co_await loading;
    if (!*alive || !item) {
        co_return;
    }
    if (const auto *text = std::get_if<QString>(&item->value)) {
        downloadPath = *text;
        if (!downloadPath.isEmpty()) {
            ensureDirectoryExists(downloadPath);
        }
    }
}

void SftpWidgetState::_follow() { startDetached(_followTo(_session->currentDir())); }

QCoro::Task<> SftpWidgetState::_followTo(QString dir) {
    const auto alive = _alive;
    auto loading = configServiceLogic->loadValue(QStringLiteral("sftp_auto_follow"));
    const ConfigValue follow = co_await loading;
    // A later change of directory follows on its own: an answer that comes
    // back after it must not take the panel back to the older folder.
    if (*alive && configFlag(follow).value_or(false) && _session && _session->currentDir() == dir) {
        navigateToFolder(dir.toUtf8(), Mode::Absolute);
    }
}

QCoro::Task<> SftpWidgetState::createFolder(QString name) {
    const auto alive = _alive;
    const QByteArray target = childPath(name.toUtf8());
    if (name.isEmpty()) {
        co_return;
    }
    if (const auto sftp = _session ? _session->sftp : nullptr) {
        auto making = SftpFileOps::makeDir(*sftp, target);
        co_await making;
    }
    if (*alive) {
        co_await loadFiles(path()); // the change shows even right after another reload
    }
}

QCoro::Task<> SftpWidgetState::rename(FileItem item, QString newName) {
    const auto alive = _alive;
    const QByteArray from = childPath(item.name);
    const QByteArray to = childPath(newName.toUtf8());
    if (const auto sftp = _session ? _session->sftp : nullptr) {
        auto renaming = SftpFileOps::rename(*sftp, from, to);
        co_await renaming;
    }
    if (*alive) {
        co_await loadFiles(path()); // the change shows even right after another reload
    }
}

QCoro::Task<SftpWidgetState::RemoveResult> SftpWidgetState::remove(FileItem item) {
    const auto alive = _alive;
    const QByteArray target = childPath(item.name);
    if (const auto sftp = _session ? _session->sftp : nullptr) {
        if (item.isFolder()) {
            auto listing = SftpFileOps::list(*sftp, target);
            const std::vector<RemoteEntry> inside = co_await listing;
            // Servers need not list "." and "..": count what else is there.
            for (const RemoteEntry &e : inside) {
                if (e.name != "." && e.name != "..") {
                    co_return RemoveResult::NotEmpty;
                }
            }
            auto removing = SftpFileOps::removeDir(*sftp, target);
            co_await removing;
        } else {
            auto removing = SftpFileOps::removeFile(*sftp, target);
            co_await removing;
        }
    }
    if (*alive) {
        co_await loadFiles(path()); // the change shows even right after another reload
    }
    co_return RemoveResult::Removed;
}

QCoro::Task<std::optional<std::uint32_t>> SftpWidgetState::readMode(QByteArray target) {
    const auto sftp = _session ? _session->sftp : nullptr;
    if (!sftp) {
        co_return std::nullopt;
    }
    try {
        auto reading = SftpFileOps::mode(*sftp, target);
        co_return co_await reading;
    } catch (const std::exception &e) {
        qDebug().noquote() << "⚠️ 无法获取远程文件权限: " << e.what();
    }
    co_return std::nullopt;
}

QCoro::Task<> SftpWidgetState::applyMode(QByteArray target, std::optional<std::uint32_t> oldMode,
                                         std::uint32_t nineBits) {
    const auto sftp = _session ? _session->sftp : nullptr;
    if (!sftp) {
        throw SshError(QStringLiteral("SFTP is not open"));
    }
    // Set over SFTP, not with chmod and three digits: those clear the sticky
    // bit of a shared folder (777 on /tmp lets anyone delete others' files)
    // and a file's setuid, which the dialog does not show.
    auto changing = SftpFileOps::chmod(*sftp, target, PermissionBits::applied(oldMode, nineBits));
    co_await changing;
}

} // namespace tolvex
