#include "view/desktop/term/widget/sftp/TransferRow.h"

#include "core/common/theme/CustomAppTheme.h"
#include "session/sftp/FileManager.h"
#include "session/sftp/SftpTransfers.h"
#include "view/common/TermIcons.h"
#include "view/desktop/term/widget/sftp/TransferSpinner.h"
#include "view/desktop/term/widget/sftp/TransferTexts.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvex {

namespace {
constexpr QRgb kResumeRed = 0xFFD9534F;
constexpr QRgb kDoneGreen = 0xFF2E9D4E;

// The row's buttons are bare icons: no panel on hover, so a button that takes
// the place of the one just pressed (resume for pause) shows no box under the pointer.
void makeBare(QToolButton *b) {
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:2px;}"));
}

QToolButton *rowButton(QWidget *parent, QStyle::StandardPixmap icon, const QString &tip) {
    auto *b = new QToolButton(parent);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(tip);
    makeBare(b);
    return b;
}

// A style sheet's colour does not reach a standard icon: these are drawn in
// their colour, the same when the button is disabled.
QToolButton *tintedButton(QWidget *parent, TermIconKind kind, QRgb tint, const QString &tip) {
    auto *b = new QToolButton(parent);
    const QIcon drawn = termIcon(kind, QColor::fromRgba(tint), 16);
    QIcon icon;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
        icon.addPixmap(drawn.pixmap(QSize(16, 16), 2.0), mode);
    }
    b->setIcon(icon);
    b->setToolTip(tip);
    makeBare(b);
    return b;
}

// Shows the downloaded file in the system's file manager (its folder, selected where supported).
void showInFileManager(const QString &path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
} // namespace

TransferRow::TransferRow(std::shared_ptr<FileManager> task, QWidget *parent) : QWidget(parent), _task(std::move(task)) {
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 4, 8, 4);
    auto *text = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    _title = new QLabel(this);
    QFont bold = _title->font();
    bold.setBold(true);
    _title->setFont(bold);
    _title->setMinimumWidth(40);
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(_title, 1);
    top->addWidget(new QLabel(
        QStringLiteral("类型: ") + (_task->isUpload() ? QStringLiteral("上传") : QStringLiteral("下载")), this));
    text->addLayout(top);
    auto *sizes = new QHBoxLayout;
    _sizes = new QLabel(this);
    sizes->addWidget(_sizes);
    sizes->addStretch(1);
    _waiting = new QLabel(QStringLiteral("等待中"), this);
    _waiting->setObjectName(QStringLiteral("waiting"));
    _waiting->setStyleSheet(QStringLiteral("color: grey;"));
    sizes->addWidget(_waiting);
    text->addLayout(sizes);
    _bar = new QProgressBar(this);
    _bar->setRange(0, 10000);
    _bar->setTextVisible(false);
    _bar->setFixedHeight(4);
    _bar->setStyleSheet(QStringLiteral("QProgressBar { background: #d0d0d0; border: none; border-radius: 2px; }"
                                       "QProgressBar::chunk { background: #2f7cf6; border-radius: 2px; }"));
    text->addWidget(_bar);
    _error = new QLabel(this);
    _error->setWordWrap(true);
    // A long path in the reason wraps or is cut, it does not widen the row.
    _error->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(kResumeRed).name()));
    text->addWidget(_error);
    outer->addLayout(text, 1);
    _actionSlot = new QHBoxLayout;
    outer->addLayout(_actionSlot);
    QToolButton *cancel = rowButton(this, QStyle::SP_DialogCancelButton, QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QToolButton::clicked, this, [t = _task]() { cancelTransfer(t); });
    outer->addWidget(cancel);

    for (const ObservableBase *field : std::initializer_list<const ObservableBase *>{
             &_task->transferred, &_task->fileSize, &_task->progress, &_task->status, &_task->error, &_task->isFolder,
             &_task->folderName, &_task->localPath, &_task->waiting}) {
        field->watch(this, [this]() { refresh(); });
    }
    refresh();
}

void TransferRow::refresh() {
    const FileManager &t = *_task;
    const QString title = t.isFolder() ? t.folderName() : t.name;
    _title->setText(fontMetrics().elidedText(title, Qt::ElideRight, std::max(40, _title->width())));
    _title->setToolTip(title);
    _title->setStyleSheet(t.status() == FileManager::Done
                              ? QStringLiteral("color: %1;").arg(QColor::fromRgba(kDoneGreen).name())
                              : QString());
    _sizes->setText(transferSizeText(t.transferred(), t.fileSize()));
    _waiting->setVisible(t.waiting());
    _bar->setValue(static_cast<int>(t.progress() * 100));
    _error->setText(t.error());
    _error->setVisible(!t.error().isEmpty());
    rebuildAction();
}

void TransferRow::rebuildAction() {
    const int status = _task->status();
    const bool failed = !_task->error().isEmpty();
    const bool waiting = _task->waiting();
    const int key = status * 4 + (failed ? 1 : 0) + (waiting ? 2 : 0);
    if (key == _actionFor) {
        return;
    }
    _actionFor = key;
    delete _action;
    _action = nullptr;
    const std::shared_ptr<FileManager> t = _task;
    if (t->isUpload()) {
        if (status == FileManager::Running || waiting) {
            // The theme's icon colour: the style's own pause icon is dark grey, unseen on the dark panel.
            auto *b = tintedButton(this, TermIconKind::pause, CustomAppTheme::currentColors().iconColor.rgba(),
                                   QStringLiteral("暂停"));
            connect(b, &QToolButton::clicked, this, [t]() { pauseTransfer(*t); });
            _action = b;
        } else if (status == FileManager::Done) {
            auto *b = tintedButton(this, TermIconKind::check, kDoneGreen, QString());
            b->setEnabled(false);
            _action = b;
        } else {
            auto *b = tintedButton(this, TermIconKind::play, kResumeRed, QStringLiteral("继续"));
            connect(b, &QToolButton::clicked, this, [t]() { resumeTransfer(t); });
            _action = b;
        }
    } else if (status == FileManager::Done) {
        auto *b = rowButton(this, QStyle::SP_DirOpenIcon, QStringLiteral("打开文件夹"));
        connect(b, &QToolButton::clicked, this, [t]() { showInFileManager(t->localPath()); });
        _action = b;
    } else if (!failed) {
        _action = new TransferSpinner(this);
    }
    if (_action) {
        _action->setObjectName(QStringLiteral("action"));
        _actionSlot->addWidget(_action);
    }
}

} // namespace tolvex
