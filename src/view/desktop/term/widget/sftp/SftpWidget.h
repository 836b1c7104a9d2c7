#pragma once

#include "core/model/sftp/FileItem.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QToolButton;
class QVariantAnimation;

namespace tolvex {

class EditWatcher;
class SftpFileList;
class SftpWidgetState;
class TermModel;
class TransferPanel;

// The SFTP file manager, view 1 of the right panel: the path bar with the
// new-folder, reload and transfer buttons (the last with the number of
// unfinished tasks), the listing with its menus and dialogs, the transfer
// panel sliding over the listing, and the drop target for desktop files.
// What it knows of the folder is in its state (SftpWidgetState).
class SftpWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTransferPanelHeight = 600;
    static constexpr int kTransferPanelHiddenOffset = 650; // below its shown place
    static constexpr int kTransferSlideMs = 300;

    struct Hooks;
    explicit SftpWidget(std::shared_ptr<TermModel> termModel, QWidget *parent = nullptr);
    SftpWidget(std::shared_ptr<TermModel> termModel, Hooks hooks, QWidget *parent = nullptr);
    ~SftpWidget() override;
    // Hands the panel another session (a tab switch): its own folder and listing.
    void setTermModel(std::shared_ptr<TermModel> termModel);
    std::shared_ptr<TermModel> termModel() const;

    SftpWidgetState *state() const { return _state; }
    QLineEdit *pathField() const { return _path; }
    QToolButton *newFolderButton() const { return _newFolder; }
    QToolButton *refreshButton() const { return _refresh; }
    QToolButton *transferButton() const { return _transfer; }
    QLabel *badge() const { return _badge; }
    SftpFileList *list() const { return _list; }
    QWidget *transferPanel() const;
    // The context menu open now, if any.
    QMenu *openMenu() const { return _menu; }
    // The tasks of the queue (all sessions) not done.
    int unfinishedTasks() const;

    // The pieces that come later, the pickers and the throttle's clock.
    struct Hooks {
        std::function<void(SftpWidget &, const QByteArray &remotePath, OpenWith type)> editFile;
        // A local folder into the folder shown; "" asks with a folder picker.
        std::function<void(SftpWidget &, const QString &localFolder)> uploadFolder;
        std::function<void(SftpWidget &, const QByteArray &remoteFolder)> downloadFolder;
        std::function<QStringList(QWidget *parent)> pickFiles;
        // "" when cancelled.
        std::function<QString(QWidget *parent)> pickFolder;
        std::function<qint64()> clock; // milliseconds, steady
        // Whose write-backs reload the listing; the panel starts its loop.
        EditWatcher *watcher = nullptr;
    };
    // The panel's own pieces and the platform's file dialogs.
    static Hooks defaultHooks();

    // The entries of the two menus, as chosen.
    void runItemEntry(const QString &entry, const FileItem &item);
    void runBlankEntry(const QString &entry);
    void openNewFolderDialog();
    void openRenameDialog(const FileItem &item);
    void openDeleteDialog(const FileItem &item);
    QCoro::Task<> showPermissionEditor(QByteArray path);
    // Every picked file uploads into the folder shown at once.
    void uploadPicked();
    void download(const FileItem &item);
    // Fetches the remote file into its local copy and opens it (type 0 the
    // default program, 1 the built-in editor); the copy is then watched.
    QCoro::Task<> editFile(QByteArray remotePath, OpenWith type);
    // A local folder into the folder shown as one archive ("" asks with the
    // folder picker); the listing reloads once it is unpacked.
    QCoro::Task<> uploadFolderAsTarGz(QString localFolder);
    // A remote folder into the download folder.
    QCoro::Task<> downFolder(QByteArray remoteFolder);
    // Dropped desktop paths, one after another into the folder shown.
    QCoro::Task<> handleDropped(QStringList paths);

signals:
    // A dialog of the panel opened (tests and screenshots find it here).
    void dialogOpened(QWidget *content);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void _watchSession();
    void _watchQueue();
    void _showListing();
    void _updateBadge();
    void _placeTransferPanel();
    void _slideTransferPanel();
    void _openItemMenu(int row, const QPoint &pos);
    void _openBlankMenu(const QPoint &pos);
    void _activate(int row);
    QCoro::Task<> _createFolder(QPointer<QWidget> dialog, QString name);
    QCoro::Task<> _rename(QPointer<QWidget> dialog, FileItem item, QString name);
    QCoro::Task<> _remove(QPointer<QWidget> dialog, FileItem item);
    QCoro::Task<> _applyMode(QPointer<QWidget> dialog, QByteArray path, std::optional<std::uint32_t> mode,
                             std::uint32_t bits);

    Hooks _hooks;
    SftpWidgetState *_state;
    QLineEdit *_path;
    QToolButton *_newFolder;
    QToolButton *_refresh;
    QToolButton *_transfer;
    QLabel *_badge;
    QScrollArea *_scroll;
    SftpFileList *_list;
    TransferPanel *_transferPanel = nullptr;
    QVariantAnimation *_slide;
    double _slideOffset = kTransferPanelHiddenOffset;
    QPointer<QMenu> _menu;
    std::vector<QMetaObject::Connection> _sessionWatches;
    std::vector<QMetaObject::Connection> _taskWatches;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tolvex
