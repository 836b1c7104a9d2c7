#include "view/desktop/term/widget/sftp/SftpWidget.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/FileUtil.h"
#include "core/common/util/OneShot.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "core/model/sftp/PermissionBits.h"
#include "session/sftp/EditWatcher.h"
#include "session/sftp/FileManager.h"
#include "session/sftp/FolderTransfer.h"
#include "session/sftp/RemoteEdit.h"
#include "session/sftp/RemotePath.h"
#include "session/sftp/SftpTransfers.h"
#include "session/term/TermModel.h"
#include "session/termpage/TermState.h"
#include "view/common/widget/NewDialog.h"
#include "view/common/widget/Snackbar.h"
#include "view/desktop/term/side/SideWindows.h"
#include "view/desktop/term/widget/sftp/SftpDeleteDialog.h"
#include "view/desktop/term/widget/sftp/SftpFileList.h"
#include "view/desktop/term/widget/sftp/SftpMenus.h"
#include "view/desktop/term/widget/sftp/SftpNameDialog.h"
#include "view/desktop/term/widget/sftp/SftpPermissionDialog.h"
#include "view/desktop/term/widget/sftp/SftpWidgetState.h"
#include "view/desktop/term/widget/sftp/TransferPanel.h"

#include <QClipboard>
#include <QDebug>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tolvex {

namespace {

// The path bar's icons, drawn in the theme's icon colour.
enum class BarIcon { newFolder, reload, transfers };

QIcon barIcon(BarIcon kind, const QColor &color) {
    const int s = 20;
    QPixmap pm(s * 2, s * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    auto at = [](double x, double y) { return QPointF(x * s, y * s); };
    switch (kind) {
    case BarIcon::newFolder:
        p.drawPolygon(
            QPolygonF{at(0.1, 0.25), at(0.4, 0.25), at(0.48, 0.35), at(0.9, 0.35), at(0.9, 0.82), at(0.1, 0.82)});
        p.drawLine(at(0.5, 0.46), at(0.5, 0.72));
        p.drawLine(at(0.37, 0.59), at(0.63, 0.59));
        break;
    case BarIcon::reload:
        p.drawArc(QRectF(at(0.2, 0.2), at(0.8, 0.8)), 30 * 16, 290 * 16);
        p.drawPolyline(QPolygonF{at(0.62, 0.14), at(0.78, 0.3), at(0.58, 0.36)});
        break;
    case BarIcon::transfers:
        p.drawLine(at(0.32, 0.15), at(0.32, 0.85));
        p.drawPolyline(QPolygonF{at(0.18, 0.3), at(0.32, 0.15), at(0.46, 0.3)});
        p.drawLine(at(0.68, 0.15), at(0.68, 0.85));
        p.drawPolyline(QPolygonF{at(0.54, 0.7), at(0.68, 0.85), at(0.82, 0.7)});
        break;
    }
    return QIcon(pm);
}

QToolButton *barButton(BarIcon kind, const QString &tip, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setToolTip(tip);
    b->setIcon(barIcon(kind, CustomAppTheme::currentColors().iconColor));
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    return b;
}

// Completes once the task is done, cancelled or has failed.
OneShot<> settled(const std::shared_ptr<FileManager> &task) {
    OneShot<> done;
    auto check = [done, t = std::weak_ptr<FileManager>(task)]() mutable {
        const auto task = t.lock();
        if (!task || task->status() == FileManager::Done || task->status() == FileManager::Cancelled ||
            !task->error().isEmpty()) {
            done.complete();
        }
    };
    task->status.watch(task.get(), check);
    task->error.watch(task.get(), check);
    QObject::connect(task.get(), &QObject::destroyed, [done]() mutable { done.complete(); });
    check();
    return done;
}

} // namespace

SftpWidget::Hooks SftpWidget::defaultHooks() {
    return {
        [](SftpWidget &w, const QByteArray &path, OpenWith type) { startDetached(w.editFile(path, type)); },
        [](SftpWidget &w, const QString &folder) { startDetached(w.uploadFolderAsTarGz(folder)); },
        [](SftpWidget &w, const QByteArray &folder) { startDetached(w.downFolder(folder)); },
        [](QWidget *parent) { return QFileDialog::getOpenFileNames(parent); },
        [](QWidget *parent) { return QFileDialog::getExistingDirectory(parent); },
        SftpWidgetState::steadyClock(),
        &EditWatcher::instance(),
    };
}

SftpWidget::SftpWidget(std::shared_ptr<TermModel> termModel, QWidget *parent)
    : SftpWidget(std::move(termModel), defaultHooks(), parent) {}

SftpWidget::SftpWidget(std::shared_ptr<TermModel> termModel, Hooks hooks, QWidget *parent)
    : QWidget(parent), _hooks(std::move(hooks)), _state(new SftpWidgetState(std::move(termModel), _hooks.clock, this)) {
    setObjectName(QStringLiteral("SftpWidget"));
    setAcceptDrops(true);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(6, 6, 6, 0);
    _path = new QLineEdit(this);
    _path->setObjectName(QStringLiteral("sftpPath"));
    bar->addWidget(_path, 1);
    _newFolder = barButton(BarIcon::newFolder, QStringLiteral("新建文件夹"), this);
    _refresh = barButton(BarIcon::reload, QStringLiteral("刷新"), this);
    _transfer = barButton(BarIcon::transfers, QStringLiteral("传输管理器"), this);
    bar->addWidget(_newFolder);
    bar->addWidget(_refresh);
    bar->addWidget(_transfer);
    v->addLayout(bar);

    _badge = new QLabel(_transfer);
    _badge->setObjectName(QStringLiteral("unfinishedBadge"));
    _badge->setAlignment(Qt::AlignCenter);
    _badge->setStyleSheet(QStringLiteral(
        "background:#E53935; color:white; font-weight:bold; border-radius:8px; font-size:10px; padding:0 3px;"));
    _badge->setMinimumSize(16, 16);
    _badge->hide();

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _list = new SftpFileList(_state, _scroll);
    _scroll->setWidget(_list);
    v->addWidget(_scroll, 1);

    _transferPanel = new TransferPanel(this);
    _slide = new QVariantAnimation(this);
    _slide->setDuration(kTransferSlideMs);
    _slide->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _slideOffset = value.toDouble();
        _placeTransferPanel();
    });
    connect(_transferPanel, &TransferPanel::closeRequested, this, [this] { _state->showTransferPanel.set(false); });
    _state->showTransferPanel.watch(this, [this] { _slideTransferPanel(); });
    _placeTransferPanel();

    connect(_path, &QLineEdit::returnPressed, this, [this] { _state->submitPath(_path->text()); });
    connect(_newFolder, &QToolButton::clicked, this, [this] { openNewFolderDialog(); });
    connect(_refresh, &QToolButton::clicked, this, [this] { _state->refreshFiles(); });
    connect(_transfer, &QToolButton::clicked, this,
            [this] { _state->showTransferPanel.set(!_state->showTransferPanel()); });
    connect(_list, &SftpFileList::activated, this, [this](int row) { _activate(row); });
    connect(_list, &SftpFileList::itemMenuRequested, this,
            [this](int row, const QPoint &pos) { _openItemMenu(row, pos); });
    connect(_list, &SftpFileList::blankMenuRequested, this, [this](const QPoint &pos) { _openBlankMenu(pos); });

    _watchSession();
    _watchQueue();
    // A watched edit written back into the folder shown: its size and time change in the listing.
    connect(_hooks.watcher, &EditWatcher::uploadEnded, this, [this](const QString &localPath, bool ok) {
        const auto session = _state->termModel();
        if (!ok || !session) {
            return;
        }
        for (const WatchFiles &e : EditWatcher::list().items()) {
            const QByteArray remote = e.remotePath.toUtf8();
            if (e.localPath == localPath && e.termKey == session->termKey &&
                RemotePath::child(_state->path(), RemotePath::baseName(remote)) == remote) {
                startDetached(_state->loadFiles(_state->path()));
                return;
            }
        }
    });
    _state->start();
    _hooks.watcher->start(); // one loop for the application, whichever panel comes first
    _showListing();
}

SftpWidget::~SftpWidget() { *_alive = false; }

void SftpWidget::setTermModel(std::shared_ptr<TermModel> termModel) {
    _state->setTermModel(std::move(termModel));
    _watchSession();
    _showListing();
}

std::shared_ptr<TermModel> SftpWidget::termModel() const { return _state->termModel(); }

QWidget *SftpWidget::transferPanel() const { return _transferPanel; }

void SftpWidget::_watchSession() {
    for (const auto &c : _sessionWatches) {
        disconnect(c);
    }
    _sessionWatches.clear();
    const auto &session = _state->termModel();
    if (!session) {
        return;
    }
    _sessionWatches.push_back(session->sftpFiles.watch(this, [this] { _showListing(); }));
    _sessionWatches.push_back(session->sftpPathController.watch(this, [this] { _showListing(); }));
}

void SftpWidget::_showListing() {
    const auto &session = _state->termModel();
    _list->setItems(session ? session->sftpFiles.items() : std::vector<FileItem>{});
    const QString shown = FileItem::shown(_state->path());
    if (_path->text() != shown) {
        _path->setText(shown);
    }
}

void SftpWidget::_watchQueue() {
    TermState *ts = _state->termState;
    if (!ts) {
        return;
    }
    auto rewatch = [this, ts] {
        for (const auto &c : _taskWatches) {
            disconnect(c);
        }
        _taskWatches.clear();
        for (const std::shared_ptr<FileManager> &task : ts->transferQueue.items()) {
            std::weak_ptr<FileManager> weak = task;
            _taskWatches.push_back(task->status.watch(this, [this, weak] {
                _updateBadge();
                const auto t = weak.lock();
                // An upload into the folder shown has landed: show it, even
                // right after another reload.
                if (t && t->isUpload() && t->status() == FileManager::Done && t->remotePath() == _state->path()) {
                    startDetached(_state->loadFiles(_state->path()));
                }
            }));
        }
        _updateBadge();
    };
    ts->transferQueue.watch(this, rewatch);
    rewatch();
}

int SftpWidget::unfinishedTasks() const {
    TermState *ts = _state->termState;
    if (!ts) {
        return 0;
    }
    int n = 0;
    for (const auto &task : ts->transferQueue.items()) {
        n += task->unfinished() ? 1 : 0;
    }
    return n;
}

void SftpWidget::_updateBadge() {
    const int n = unfinishedTasks();
    _badge->setVisible(n > 0);
    _badge->setText(QString::number(n));
    _badge->adjustSize();
    _badge->move(std::max(0, _transfer->width() - _badge->width()), 0);
    _badge->raise();
}

void SftpWidget::resizeEvent(QResizeEvent *) {
    _placeTransferPanel();
    _updateBadge();
}

void SftpWidget::_placeTransferPanel() {
    const int h = std::min(kTransferPanelHeight, height());
    _transferPanel->setGeometry(0, height() - h + qRound(_slideOffset), width(), h);
    _transferPanel->setVisible(_slideOffset < kTransferPanelHiddenOffset);
    _transferPanel->raise();
}

void SftpWidget::_slideTransferPanel() {
    _slide->stop();
    _slide->setStartValue(_slideOffset);
    _slide->setEndValue(_state->showTransferPanel() ? 0.0 : double(kTransferPanelHiddenOffset));
    _slide->start();
}

void SftpWidget::_activate(int row) {
    const FileItem &item = _list->items().at(static_cast<std::size_t>(row));
    if (item.isFolder()) {
        _state->navigateToFolder(item.name, SftpWidgetState::Mode::Relative);
    }
}

void SftpWidget::_openItemMenu(int row, const QPoint &pos) {
    const FileItem item = _list->items().at(static_cast<std::size_t>(row));
    QPointer<SftpWidget> self(this);
    _menu = SftpMenus::popup(_list, pos, SftpMenus::itemEntries(item), [self, item](const QString &entry) {
        if (self) {
            self->runItemEntry(entry, item);
        }
    });
}

void SftpWidget::_openBlankMenu(const QPoint &pos) {
    QPointer<SftpWidget> self(this);
    _menu = SftpMenus::popup(_list, pos, SftpMenus::blankEntries(), [self](const QString &entry) {
        if (self) {
            self->runBlankEntry(entry);
        }
    });
}

void SftpWidget::runItemEntry(const QString &entry, const FileItem &item) {
    const QByteArray path = _state->childPath(item.name);
    if (entry == QLatin1String("进入")) {
        _state->navigateToFolder(item.name, SftpWidgetState::Mode::Relative);
    } else if (entry == QStringLiteral("打开/编辑(使用系统默认)")) {
        _hooks.editFile(*this, path, OpenWith::DefaultProgram);
    } else if (entry == QStringLiteral("使用内部编辑")) {
        _hooks.editFile(*this, path, OpenWith::BuiltInEditor);
    } else if (entry == QStringLiteral("重命名")) {
        openRenameDialog(item);
    } else if (entry == QStringLiteral("下载")) {
        if (item.isFolder()) {
            _hooks.downloadFolder(*this, path);
        } else {
            download(item);
        }
    } else if (entry == QStringLiteral("复制文件路径")) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(path));
    } else if (entry == QStringLiteral("修改权限")) {
        startDetached(showPermissionEditor(path));
    } else if (entry == QStringLiteral("删除")) {
        openDeleteDialog(item);
    } else {
        runBlankEntry(entry);
    }
}

void SftpWidget::runBlankEntry(const QString &entry) {
    if (entry == QStringLiteral("新建文件夹")) {
        openNewFolderDialog();
    } else if (entry == QStringLiteral("在当前目录上传")) {
        uploadPicked();
    } else if (entry == QStringLiteral("在当前目录上传文件夹")) {
        _hooks.uploadFolder(*this, QString());
    } else if (entry == QStringLiteral("复制文件路径")) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(_state->path()));
    }
}

void SftpWidget::openNewFolderDialog() {
    auto *content = new SftpNameDialog(QStringLiteral("创建文件夹"), QStringLiteral("文件夹名称"),
                                       QStringLiteral("返回"), QStringLiteral("创建"));
    QPointer<SftpWidget> self(this);
    connect(content, &SftpNameDialog::submitted, content, [self, content](const QString &text) {
        content->closeDialog(); // closes first, then makes the folder
        if (self && !text.isEmpty()) {
            startDetached(self->_createFolder(nullptr, text));
        }
    });
    showNewDialog(true, content, 400, 200);
    emit dialogOpened(content);
}

void SftpWidget::openRenameDialog(const FileItem &item) {
    auto *content = new SftpNameDialog(QStringLiteral("重命名"), item.displayName(), QStringLiteral("Cancel"),
                                       QStringLiteral("OK"));
    QPointer<SftpWidget> self(this);
    QPointer<QWidget> guard(content);
    connect(content, &SftpNameDialog::submitted, content, [self, guard, item](const QString &text) {
        if (self && !text.isEmpty()) {
            startDetached(self->_rename(guard, item, text));
        }
    });
    showNewDialog(true, content, 400, 200);
    emit dialogOpened(content);
}

void SftpWidget::openDeleteDialog(const FileItem &item) {
    auto *content = new SftpDeleteDialog(item.isFolder(), FileItem::shown(_state->childPath(item.name)));
    QPointer<SftpWidget> self(this);
    QPointer<QWidget> guard(content);
    connect(content, &SftpDeleteDialog::confirmed, content, [self, guard, item] {
        if (self) {
            startDetached(self->_remove(guard, item));
        }
    });
    showNewDialog(true, content, 420, 200);
    emit dialogOpened(content);
}

namespace {
// A remote step that failed: the reason where the user sees it, and the error log.
void reportFailure(const std::exception &e) {
    showToastFlat(QStringLiteral("操作失败"), QString::fromUtf8(e.what()), ToastKind::warning);
    throw;
}
} // namespace

QCoro::Task<> SftpWidget::_createFolder(QPointer<QWidget>, QString name) {
    try {
        auto making = _state->createFolder(name);
        co_await std::move(making);
    } catch (const std::exception &e) {
        reportFailure(e);
    }
}

QCoro::Task<> SftpWidget::_rename(QPointer<QWidget> dialog, FileItem item, QString name) {
    const auto alive = _alive;
    try {
        auto renaming = _state->rename(item, name);
        co_await std::move(renaming);
    } catch (const std::exception &e) {
        reportFailure(e); // the dialog stays
    }
    if (*alive && dialog) {
        SftpNameDialog::closeDialogOf(dialog);
    }
}

QCoro::Task<> SftpWidget::_remove(QPointer<QWidget> dialog, FileItem item) {
    const auto alive = _alive;
    SftpWidgetState::RemoveResult result = SftpWidgetState::RemoveResult::Removed;
    try {
        auto removing = _state->remove(item);
        result = co_await std::move(removing);
    } catch (const std::exception &e) {
        reportFailure(e); // the dialog stays
    }
    if (result == SftpWidgetState::RemoveResult::NotEmpty) {
        showToastFlat(QStringLiteral("删除失败"), QStringLiteral("该目录下存在文件，无法直接删除"), ToastKind::warning);
        co_return;
    }
    if (*alive && dialog) {
        SftpNameDialog::closeDialogOf(dialog);
    }
}

QCoro::Task<> SftpWidget::showPermissionEditor(QByteArray path) {
    const auto alive = _alive;
    auto reading = _state->readMode(path);
    const std::optional<std::uint32_t> mode = co_await std::move(reading);
    if (!*alive) {
        co_return;
    }
    auto *content = new SftpPermissionDialog(FileItem::shown(path), mode);
    QPointer<SftpWidget> self(this);
    QPointer<QWidget> guard(content);
    connect(content, &SftpPermissionDialog::chosen, content, [self, guard, path, mode](std::uint32_t bits) {
        if (self) {
            startDetached(self->_applyMode(guard, path, mode, bits));
        }
    });
    showNewDialog(true, content, SftpPermissionDialog::kMaxWidth, 460);
    emit dialogOpened(content);
}

QCoro::Task<> SftpWidget::_applyMode(QPointer<QWidget> dialog, QByteArray path, std::optional<std::uint32_t> mode,
                                     std::uint32_t bits) {
    const QString octal = PermissionBits::octalText(bits);
    QWidget *window = dialog ? dialog->window() : nullptr;
    try {
        auto changing = _state->applyMode(path, mode, bits);
        co_await std::move(changing);
        Snackbar::show(QString(), QStringLiteral("✅ 已修改权限为 ") + octal);
    } catch (const std::exception &e) {
        Snackbar::show(QString(), QStringLiteral("❌ 修改失败: ") + QString::fromUtf8(e.what()));
    }
    (void)window;
    if (dialog) {
        SftpNameDialog::closeDialogOf(dialog);
    }
}

void SftpWidget::uploadPicked() {
    const auto session = _state->termModel();
    if (!session || !session->sftp) {
        return;
    }
    const QStringList files = _hooks.pickFiles(this);
    const QByteArray folder = _state->path();
    for (const QString &file : files) {
        qDebug().noquote() << QStringLiteral("Uploading file: ") + file;
        queueUpload(*session, file, folder);
    }
}

void SftpWidget::download(const FileItem &item) {
    const auto session = _state->termModel();
    if (!session || !session->sftp) {
        return;
    }
    queueDownload(*session, _state->childPath(item.name), _state->downloadPath);
}

QCoro::Task<> SftpWidget::editFile(QByteArray remotePath, OpenWith type) {
    const auto alive = _alive;
    std::optional<QString> local;
    try {
        auto fetching = RemoteEdit::editFile(_state->termModel(), remotePath, type);
        local = co_await std::move(fetching);
    } catch (const std::exception &e) {
        showToastFlat(QStringLiteral("打开失败"), QString::fromUtf8(e.what()), ToastKind::error);
        co_return;
    }
    if (!local || !*alive) {
        co_return;
    }
    if (type == OpenWith::BuiltInEditor) {
        openTermEditor(*local, this);
    } else {
        openWithDefaultProgram(*local);
    }
}

QCoro::Task<> SftpWidget::uploadFolderAsTarGz(QString localFolder) {
    const auto alive = _alive;
    if (localFolder.isEmpty()) {
        localFolder = _hooks.pickFolder(this);
        if (localFolder.isEmpty()) {
            qDebug().noquote() << "用户取消了文件夹选择";
            co_return;
        }
    }
    const QByteArray folder = _state->path();
    auto moving = FolderTransfer::upload(_state->termModel(), localFolder, folder);
    const FolderTransfer::Outcome outcome = co_await std::move(moving);
    if (*alive && outcome != FolderTransfer::Outcome::Stopped && _state->path() == folder) {
        co_await _state->loadFiles(folder);
    }
}

QCoro::Task<> SftpWidget::downFolder(QByteArray remoteFolder) {
    auto moving = FolderTransfer::download(_state->termModel(), remoteFolder, _state->downloadPath);
    co_await std::move(moving);
}

QCoro::Task<> SftpWidget::handleDropped(QStringList paths) {
    const auto alive = _alive;
    const auto session = _state->termModel();
    const QByteArray folder = _state->path();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            QString local = path;
            local.replace(QLatin1Char('\\'), QLatin1Char('/')); // a local Windows path
            qDebug().noquote() << "📁 文件夹: " << info.fileName() << " --- " << local;
            if (*alive) {
                _hooks.uploadFolder(*this, local);
            }
        } else if (info.isFile()) {
            qDebug().noquote() << "📄 文件: " << info.fileName() << " --- " << path;
            if (!session || !session->sftp) {
                qDebug().noquote() << "Failed to upload file: " << path << ", error: "
                                   << "SFTP is not open";
                continue;
            }
            const std::shared_ptr<FileManager> task = queueUpload(*session, path, folder);
            co_await settled(task);
        } else {
            qDebug().noquote() << "⚠️ 无效路径: " << path;
        }
    }
}

void SftpWidget::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void SftpWidget::dragMoveEvent(QDragMoveEvent *event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void SftpWidget::dropEvent(QDropEvent *event) {
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    event->acceptProposedAction();
    startDetached(handleDropped(paths));
}

} // namespace tolvex
