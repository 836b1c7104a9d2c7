#include "view/desktop/term/side/TermLog.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/FileUtil.h"
#include "core/common/util/OwnerOnly.h"
#include "emulator/core/Terminal.h"
#include "emulator/ui/TerminalView.h"
#include "view/common/TermIcons.h"
#include "view/common/widget/Snackbar.h"
#include "view/desktop/term/TermViewTheme.h"
#include "view/desktop/term/side/TermLogManager.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvex {

namespace {

// One list entry: the terminal icon, the start time over the address.
QWidget *recordingRow(const QString &name, const QColor &accent) {
    auto *row = new QWidget;
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(12);
    auto *icon = new QLabel(row);
    icon->setPixmap(termIcon(TermIconKind::terminal, accent, 22).pixmap(22, 22));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(TermLogManager::titleOf(name), row);
    title->setObjectName(QStringLiteral("recordingTitle"));
    auto *address = new QLabel(TermLogManager::addressOf(name), row);
    address->setObjectName(QStringLiteral("recordingAddress"));
    // A style sheet, as the application's own sets label colours and sizes.
    address->setStyleSheet(QStringLiteral("color: grey; font-size: 12px;"));
    texts->addWidget(title);
    texts->addWidget(address);
    layout->addWidget(icon);
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

TermLog::TermLog(QString folder, QWidget *parent)
    : QWidget(parent), openFolder(openWithDefaultProgram),
      _folder(folder.isEmpty() ? TermLogManager::defaultFolder() : std::move(folder)),
      _terminal(std::make_shared<emu::Terminal>(kMaxLines)) {
    setObjectName(QStringLiteral("termLog"));

    auto *left = new QFrame(this);
    left->setObjectName(QStringLiteral("recordingsPanel"));
    left->setFixedWidth(kListWidth);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 8, 8);
    auto *heading = new QLabel(QStringLiteral("会话录制列表"), left);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(16);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    _folderButton = new QToolButton(left);
    _folderButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    _folderButton->setToolTip(QStringLiteral("打开日志目录"));
    _folderButton->setAutoRaise(true);
    header->addWidget(heading, 1);
    header->addWidget(_folderButton);
    _list = new QListWidget(left);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    const QColor accent = CustomAppTheme::currentColors().primary;
    // A light tint marks the recording shown, so its blue icon stays visible.
    _list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"
                                        "QListWidget::item { border-radius: 8px; }"
                                        "QListWidget::item:selected { background: rgba(%1, %2, %3, 46); }"
                                        "QListWidget::item:hover:!selected { background: rgba(128, 128, 128, 30); }")
                             .arg(accent.red())
                             .arg(accent.green())
                             .arg(accent.blue()));
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    auto *border = new QFrame(this);
    border->setFixedWidth(1);
    border->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 110);"));
    leftColumn->addLayout(header);
    leftColumn->addWidget(_list, 1);

    _view = new emu::TerminalView(_terminal, nullptr, this);
    _view->setReadOnly(true);
    _view->setAutofocus(false);
    _view->setBackgroundOpacity(0);
    _view->setPadding(QMargins(20, 10, 8, 10));
    _view->setCursorType(emu::TerminalCursorType::block);
    _view->setTheme(builtInTerminalTheme());
    emu::TerminalStyle textStyle;
    textStyle.fontSize = 16;
    textStyle.height = 1.2;
    textStyle.fontFamily = QStringLiteral("monospace");
    _view->setFont(textStyle);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(left);
    row->addWidget(border);
    row->addWidget(_view, 1);

    connect(_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { showRecording(item->data(Qt::UserRole).toString()); });
    connect(_folderButton, &QToolButton::clicked, this, [this] {
        // The folder may not exist yet when nothing was ever recorded.
        try {
            makeOwnerOnlyFolder(_folder, ExistingFolder::Keep);
        } catch (const std::runtime_error &e) {
            qDebug().noquote() << e.what();
        }
        if (openFolder) {
            openFolder(_folder);
        }
    });
    reload();
}

TermLog::~TermLog() = default;

void TermLog::reload() {
    _files = TermLogManager::getLogFiles(_folder);
    _list->clear();
    const QColor accent = CustomAppTheme::currentColors().primary;
    for (const QString &file : _files) {
        auto *item = new QListWidgetItem(_list);
        item->setData(Qt::UserRole, file);
        QWidget *row = recordingRow(QFileInfo(file).fileName(), accent);
        item->setSizeHint(row->sizeHint());
        _list->setItemWidget(item, row);
    }
    _markShown();
}

void TermLog::showRecording(const QString &file) {
    const std::optional<QString> text = TermLogManager::readLogFile(file);
    if (!text) {
        Snackbar::show(QStringLiteral("错误"), QStringLiteral("无法读取录制文件：") + file, 2000, window());
        return;
    }
    _shownName = QFileInfo(file).fileName();
    _markShown();
    // A fresh terminal: nothing of the previous recording (its modes, an
    // escape sequence it left open) carries over to this one.
    auto fresh = std::make_shared<emu::Terminal>(kMaxLines);
    fresh->resize(_terminal->width(), _terminal->height());
    _terminal = fresh;
    _view->setTerminal(_terminal);
    _terminal->write(text->toStdU32String());
    _view->scrollToBottom();
}

void TermLog::_markShown() {
    for (int i = 0; i < _list->count(); ++i) {
        QListWidgetItem *item = _list->item(i);
        item->setSelected(QFileInfo(item->data(Qt::UserRole).toString()).fileName() == _shownName &&
                          !_shownName.isEmpty());
    }
}

} // namespace tolvex
