#pragma once

#include "core/common/reactive/Observable.h"
#include "core/model/sftp/FileItem.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvex {

class ConfigServiceLogic;
class TermModel;
class TermState;

// The file manager's state: the folder shown and its listing (both kept on
// the session, so each tab keeps its own), navigation, the reload throttle,
// following the shell's working directory, and the remote operations of the
// menus and dialogs. Lives on the UI thread; remote calls run on the
// session's SFTP worker. Knows no widget.
class SftpWidgetState : public QObject {
    Q_OBJECT
public:
    // Milliseconds of a steady clock; the throttle reads it.
    using Clock = std::function<qint64()>;
    static Clock steadyClock();
    static constexpr qint64 kRefreshIntervalMs = 300;

    SftpWidgetState(std::shared_ptr<TermModel> session, Clock clock, QObject *parent = nullptr);
    ~SftpWidgetState() override;

    // Creation: the session's working directory shown and loaded, the download
    // folder read, following the working directory started.
    void start();
    // Shows another session: its own folder and listing; an empty listing is loaded.
    void setTermModel(std::shared_ptr<TermModel> session);
    const std::shared_ptr<TermModel> &termModel() const { return _session; }

    Rx<bool> showTransferPanel{false};
    TermState *termState = nullptr;
    // The secondary-press rules of the list (see SftpFileList).
    bool rightClick = false;
    QPoint menuPosition;
    bool itemMenuOpen = false;
    ConfigServiceLogic *configServiceLogic = nullptr;
    QString downloadPath;
    std::optional<qint64> lastRefresh;

    // The folder shown (the session's path field).
    QByteArray path() const;
    // The remote path of an entry of the folder shown.
    QByteArray childPath(const QByteArray &name) const;
    // The folder without its last part; "/" for "/" and a top-level folder.
    // Only "/" separates: a backslash is a character of a name.
    static QByteArray parentFolder(const QByteArray &folder);

    // Lists the folder into the session's listing. Of loads that overlap only
    // the newest decides what is shown.
    QCoro::Task<> loadFiles(QByteArray folder);
    // Reloads the folder shown; false when the same folder started loading at
    // most kRefreshIntervalMs ago (the request is dropped).
    bool refreshFiles();
    enum class Mode { Relative = 0, Absolute = 1 };
    // Relative: "." reloads, ".." goes up ("/" stays), a name goes into the
    // child. Absolute: the path itself.
    void navigateToFolder(const QByteArray &name, Mode mode);
    // What the path field submits: an absolute text is the folder, a relative
    // one a child of the folder shown; the shown text unchanged reloads it.
    void submitPath(const QString &text);
    QCoro::Task<> getConfig();

    // Menu and dialog operations. Each fails with the server's reason; none
    // acts without an SFTP client (the dialogs then only reload).
    QCoro::Task<> createFolder(QString name);
    QCoro::Task<> rename(FileItem item, QString newName);
    enum class RemoveResult { Removed, NotEmpty };
    // Removes a file, or a folder that holds nothing; a folder with entries is
    // left alone (NotEmpty).
    QCoro::Task<RemoveResult> remove(FileItem item);
    // The mode of a path; none when it cannot be read or the server sends none.
    QCoro::Task<std::optional<std::uint32_t>> readMode(QByteArray path);
    // Sets the nine bits chosen, keeping the special bits of oldMode.
    QCoro::Task<> applyMode(QByteArray path, std::optional<std::uint32_t> oldMode, std::uint32_t nineBits);

signals:
    // A load has put its listing (or its failure) into the session; after the
    // listing changed.
    void loaded(const QByteArray &folder, bool ok);

private:
    void _setPath(const QByteArray &folder);
    void _follow();
    QCoro::Task<> _followTo(QString dir);
    void _watchSession();

    std::shared_ptr<TermModel> _session;
    Clock _clock;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    QMetaObject::Connection _dirWatch;
    std::uint64_t _generation = 0;
    QByteArray _lastRefreshPath;
};

} // namespace tolvex
