#include "view/desktop/term/status/SupervisoryControl.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/registry/Registry.h"
#include "core/common/util/FileUtil.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "core/logic/pages/ai/AiLogic.h"
#include "core/logic/stores/forward/ForwardServiceLogic.h"
#include "session/sftp/EditWatcher.h"
#include "session/termpage/TermLogic.h"
#include "view/common/widget/BreathingIcon.h"
#include "view/common/widget/NewDialog.h"
#include "view/common/widget/TopWindow.h"
#include "view/desktop/setting/HighlightSettingsPage.h"
#include "view/desktop/term/TermWiring.h"
#include "view/desktop/term/side/AllCodeSend.h"
#include "view/desktop/term/side/SideWindows.h"
#include "view/desktop/term/status/StatusChoiceList.h"
#include "view/desktop/term/status/StatusIcons.h"
#include "view/desktop/term/status/StatusBarItem.h"
#include "view/desktop/term/status/StatusReadouts.h"
#include "view/desktop/term/tunnel/TunnelWidget.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>

namespace tolvex {

namespace {

constexpr int kTunnelBreathMs = 2000;
constexpr int kRecordingBreathMs = 1000;
constexpr int kMenuItemHeight = 48;

QColor barAlpha(QColor c, float alpha) {
    c.setAlphaF(alpha);
    return c;
}

// Keeps the session alive while its reconnect runs.
QCoro::Task<> reconnectFromBar(std::shared_ptr<TermModel> session, DataWrittenController *sink) {
    co_await session->reConnect(sink);
}

QCoro::Task<> stopRecordingFromBar(std::shared_ptr<TermModel> session) {
    co_await session->stopTermLog();
    showToastFlat(QStringLiteral("已停止录制"), QString(), ToastKind::success);
}

} // namespace

// Out of line: reading the guarded pointer needs the whole menu type.
QMenu *SupervisoryControl::watchMenu() const { return _watchMenu; }

SupervisoryControl::Openers SupervisoryControl::defaultOpeners() {
    Openers o;
    o.editor = [](const QString &path, QWidget *anchor) { openTermEditor(path, anchor); };
    o.recordings = [](QWidget *anchor) { openTermLog(anchor); };
    o.defaultProgram = [](const QString &path) { openWithDefaultProgram(path); };
    return o;
}

SupervisoryControl::SupervisoryControl(std::shared_ptr<TermModel> model, QWidget *parent)
    : SupervisoryControl(std::move(model), defaultOpeners(), parent) {}

SupervisoryControl::SupervisoryControl(std::shared_ptr<TermModel> model, Openers openers, QWidget *parent)
    : QWidget(parent), termModel(std::move(model)), _openers(std::move(openers)), _logic(termLogic()),
      _state(&_logic->state), _forwards(Registry::obtain<ForwardServiceLogic>()), _ai(Registry::obtain<AiLogic>()) {
    setObjectName(QStringLiteral("SupervisoryControl"));
    const AppColorScheme c = CustomAppTheme::currentColors();
    const QColor still = barAlpha(c.onSurface, 0.8F);
    const QColor dim = barAlpha(c.onSurface, 0.7F);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 1, 8, 0);
    row->setSpacing(2);

    struct ButtonEntry {
        Button id;
        const char *name;
        QString label;
        QString tip;
        StatusIconKind icon;
    };
    const ButtonEntry buttons[] = {
        {Editor, "editorButton", QStringLiteral("编辑器"), QString(), StatusIconKind::noteEdit},
        {BatchSend, "batchSendButton", QStringLiteral("批执行"), QStringLiteral("批量执行"), StatusIconKind::linkAdd},
        {Tunnel, "tunnelButton", QStringLiteral("隧道"), QStringLiteral("SSH隧道"), StatusIconKind::twoArrows},
        {Highlight, "highlightButton", QStringLiteral("高亮"), QStringLiteral("自定义高亮"), StatusIconKind::bulb},
        {Shortcuts, "shortcutsButton", QStringLiteral("快捷键"), QStringLiteral("快捷键"), StatusIconKind::keyboard},
        {Reconnect, "reconnectButton", QStringLiteral("重连"), QStringLiteral("重连"), StatusIconKind::refresh},
        {Assistant, "assistantButton", QStringLiteral("小T助手"), QStringLiteral("小T助手"),
         StatusIconKind::bulbCircle},
        {Commands, "commandsButton", QStringLiteral("命令"), QStringLiteral("快捷命令"), StatusIconKind::code},
        {Recording, "recordingButton", QStringLiteral("录制"), QStringLiteral("会话录制"), StatusIconKind::record},
    };
    for (const ButtonEntry &s : buttons) {
        const QIcon icon = statusIcon(s.icon, Qt::white);
        StatusBarItem *item = nullptr;
        if (s.id == Tunnel) {
            item = new StatusBarItem(icon, dim, QColor(Qt::green), kTunnelBreathMs, s.label, this);
        } else if (s.id == Recording) {
            item = new StatusBarItem(icon, dim, QColor(Qt::red), kRecordingBreathMs, s.label, this);
        } else {
            item = new StatusBarItem(icon, still, still, 1, s.label, this);
        }
        item->setObjectName(QLatin1String(s.name));
        item->setToolTip(s.tip);
        item->setCursor(Qt::PointingHandCursor);
        row->addWidget(item);
        _buttons[s.id] = item;
    }

    connect(_buttons[Editor], &StatusBarItem::pressed, this, &SupervisoryControl::openWatchMenu);
    connect(_buttons[BatchSend], &StatusBarItem::clicked, this,
            [] { showNewDialog(false, new AllCodeSend, AllCodeSend::kWidth, AllCodeSend::kHeight); });
    connect(_buttons[Tunnel], &StatusBarItem::clicked, this, [this] { showTunnelDialog(termModel); });
    connect(_buttons[Highlight], &StatusBarItem::clicked, this, [] { showHighlightSettings(700); });
    connect(_buttons[Shortcuts], &StatusBarItem::clicked, this, [this] { _logic->showShortcutOverlayWidget(); });
    connect(_buttons[Reconnect], &StatusBarItem::clicked, this, &SupervisoryControl::_reconnect);
    connect(_buttons[Assistant], &StatusBarItem::clicked, this,
            [this] { _ai->state.panelVisible.set(!_ai->state.panelVisible()); });
    connect(_buttons[Commands], &StatusBarItem::clicked, this, [this] { _logic->openRight(2); });
    connect(_buttons[Recording], &StatusBarItem::clicked, this, &SupervisoryControl::openRecordingDialog);

    row->addStretch(1);

    auto readout = [&](Readout id, const char *name, StatusIconKind kind, const QColor &color, const QString &tip,
                       QWidget *parentWidget) {
        auto *item = new StatusBarItem(statusIcon(kind, Qt::white), color, color, 1, QString(), parentWidget);
        item->setObjectName(QLatin1String(name));
        item->setToolTip(tip);
        _readouts[id] = item;
        return item;
    };
    auto *cpuMemory = new QWidget(this);
    cpuMemory->setObjectName(QStringLiteral("cpuMemoryGroup"));
    auto *cpuMemoryRow = new QHBoxLayout(cpuMemory);
    cpuMemoryRow->setContentsMargins(0, 0, 0, 0);
    cpuMemoryRow->setSpacing(0);
    cpuMemoryRow->addWidget(
        readout(Cpu, "cpuReadout", StatusIconKind::screen, still, QStringLiteral("Cpu数据"), cpuMemory));
    cpuMemoryRow->addWidget(
        readout(Memory, "memoryReadout", StatusIconKind::memoryChip, still, QStringLiteral("内存数据"), cpuMemory));
    // Wide enough for the widest figure, so the readout neither clips nor jumps.
    _readouts[Cpu]->label()->setMinimumWidth(
        std::max(20, _readouts[Cpu]->label()->fontMetrics().horizontalAdvance(QStringLiteral("CPU: 100.0%"))));
    row->addWidget(cpuMemory);
    row->addWidget(readout(RootFs, "rootReadout", StatusIconKind::folderOpen, still, QStringLiteral("文件管理"), this));

    _network = new QWidget(this);
    _network->setObjectName(QStringLiteral("networkGroup"));
    _network->setCursor(Qt::PointingHandCursor);
    auto *netRow = new QHBoxLayout(_network);
    netRow->setContentsMargins(0, 0, 0, 0);
    netRow->setSpacing(0);
    netRow->addWidget(readout(Upload, "uploadReadout", StatusIconKind::arrowUp, c.primary, QString(), _network));
    netRow->addWidget(readout(Download, "downloadReadout", StatusIconKind::arrowDown, still, QString(), _network));
    for (Readout r : {Upload, Download}) {
        _readouts[r]->label()->setMinimumWidth(70);
        _readouts[r]->label()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        _readouts[r]->setCursor(Qt::PointingHandCursor);
    }
    row->addWidget(_network);

    for (Readout r : {Cpu, Memory}) {
        connect(_readouts[r], &StatusBarItem::clicked, this, [this] { _logic->openRight(0); });
    }
    connect(_readouts[RootFs], &StatusBarItem::clicked, this, [this] { _logic->openRight(1); });
    for (Readout r : {Upload, Download}) {
        connect(_readouts[r], &StatusBarItem::clicked, this, &SupervisoryControl::openInterfacePicker);
    }

    _state->watchList.watch(this, [this] { _updateEditor(); });
    _forwards->state->forwards.watch(this, [this] { _updateTunnel(); });
    termModel->isRecording.watch(this, [this] { _updateRecording(); });
    termModel->cpuGroup.watch(this, [this] { _updateCpuMemory(); });
    termModel->memory.watch(this, [this] { _updateCpuMemory(); });
    termModel->fileSystemData.watch(this, [this] { _updateRoot(); });
    termModel->networkStat.watch(this, [this] { _updateRates(); });
    termModel->selectedInterface.watch(this, [this] { _updateRates(); });
    _updateEditor();
    _updateTunnel();
    _updateRecording();
    _updateCpuMemory();
    _updateRoot();
    _updateRates();
}

void SupervisoryControl::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _fitLabels();
}

void SupervisoryControl::_fitLabels() {
    // The width every item needs at its preferred size with every button
    // label shown, worked out from the current layout so no label is shown and
    // hidden again (each flip repaints the bar).
    auto labelWidth = [this](int i) {
        return _buttons[i]->label()->sizeHint().width() + _buttons[i]->layout()->spacing();
    };
    int needed = layout()->sizeHint().width();
    for (int i = Editor; i <= Recording; ++i) {
        if (_buttons[i]->label()->isHidden()) {
            needed += labelWidth(i);
        }
    }
    // Every item at its preferred width: a label squeezed below it is cut.
    int firstHidden = Recording + 1;
    while (firstHidden > Editor && needed > width()) {
        --firstHidden;
        needed -= labelWidth(firstHidden);
    }
    for (int i = Editor; i <= Recording; ++i) {
        const bool shown = i < firstHidden;
        if (_buttons[i]->label()->isHidden() == shown) {
            _buttons[i]->label()->setVisible(shown);
        }
    }
}

void SupervisoryControl::paintEvent(QPaintEvent *) {
    // A hairline parts the bar from the panes above.
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), barAlpha(CustomAppTheme::currentColors().onSurface, 0.08F));
}

void SupervisoryControl::_updateEditor() {
    _buttons[Editor]->setToolTip(_state->watchList.empty() ? QStringLiteral("当前暂无文件在编辑")
                                                           : QStringLiteral("文本编辑器"));
}

void SupervisoryControl::_updateTunnel() {
    // Saved rules count, running or not.
    _buttons[Tunnel]->icon()->setBreathing(!_forwards->getForwardsByHostUUID(termModel->host->id).empty());
}

void SupervisoryControl::_updateRecording() { _buttons[Recording]->icon()->setBreathing(termModel->isRecording()); }

bool SupervisoryControl::_setReadout(Readout which, const QString &text) {
    // A readout only widens: a figure that shrinks leaves the bar as it is
    // laid out, so a new figure repaints its own label and nothing else.
    QLabel *label = _readouts[which]->label();
    if (label->text() == text) {
        return false;
    }
    label->setText(text);
    const int wide = label->sizeHint().width();
    if (wide <= label->minimumWidth()) {
        return false;
    }
    label->setMinimumWidth(wide);
    return true;
}

void SupervisoryControl::_updateCpuMemory() {
    const bool cpuGrew = _setReadout(Cpu, StatusReadouts::cpuText(termModel->cpuGroup()));
    if (_setReadout(Memory, StatusReadouts::memoryText(termModel->memory())) || cpuGrew) {
        _fitLabels();
    }
}

void SupervisoryControl::_updateRoot() {
    if (_setReadout(RootFs, StatusReadouts::rootText(termModel->fileSystemData()))) {
        _fitLabels();
    }
}

void SupervisoryControl::_updateRates() {
    const RateEntry rates = StatusReadouts::shownRates(termModel->networkStat(), termModel->selectedInterface());
    const bool upGrew = _setReadout(Upload, StatusReadouts::rateText(rates.txRate));
    if (_setReadout(Download, StatusReadouts::rateText(rates.rxRate)) || upGrew) {
        _fitLabels();
    }
}

void SupervisoryControl::_reconnect() {
    // At once and whatever the state: the session model ends the earlier
    // connection, shell and tick before it opens the new ones.
    startDetached(reconnectFromBar(termModel, _logic->dataWrittenController));
}

void SupervisoryControl::openWatchMenu(QPoint globalPos) {
    const auto &files = _state->watchList.items();
    if (files.empty()) {
        return;
    }
    if (_watchMenu) {
        _watchMenu->close();
    }
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("watchMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const AppColorScheme c = CustomAppTheme::currentColors();
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; } QMenu::item { height: %2px; padding: 0 16px 0 8px; }"
                                       " QMenu::icon { padding-left: 8px; } QMenu::item:selected { background: %3; }")
                            .arg(CustomAppTheme::css(barAlpha(c.scaffoldBackground, 0.8F)))
                            .arg(kMenuItemHeight)
                            .arg(CustomAppTheme::css(barAlpha(c.onSurface, 0.1F))));
    for (const WatchFiles &file : files) {
        const bool inEditor = file.type == OpenWith::BuiltInEditor;
        const QIcon icon =
            statusIcon(inEditor ? StatusIconKind::editLocation : StatusIconKind::computer, c.onSurface, 18);
        QString text = QFileInfo(file.localPath).fileName();
        if (!EditWatcher::sessionOpen(file)) {
            text += QStringLiteral("（会话已关闭，不再上传）");
        }
        QAction *action = menu->addAction(icon, text);
        const QString path = file.localPath;
        QPointer<SupervisoryControl> self(this);
        connect(action, &QAction::triggered, this, [self, path, inEditor, openers = _openers] {
            if (inEditor) {
                openers.editor(path, self ? static_cast<QWidget *>(self) : topWindow());
            } else {
                openers.defaultProgram(path);
            }
        });
    }
    _watchMenu = menu;
    // Just above the press point.
    const QSize size = menu->sizeHint();
    QPoint at(globalPos.x(), globalPos.y() - size.height());
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        at.setY(std::max(at.y(), area.top()));
    }
    menu->popup(at);
}

void SupervisoryControl::openRecordingDialog() {
    const AppColorScheme c = CustomAppTheme::currentColors();
    std::vector<StatusChoiceList::Option> options;
    auto session = termModel;
    if (session->isRecording()) {
        options.push_back({statusIcon(StatusIconKind::stop, QColor(Qt::red), 18), QStringLiteral("停止录制"),
                           [session] { startDetached(stopRecordingFromBar(session)); }});
    } else {
        options.push_back({statusIcon(StatusIconKind::record, c.onSurface, 18), QStringLiteral("开始录制"), [session] {
                               session->startTermLog();
                               showToastFlat(QStringLiteral("已开始录制"), QString(), ToastKind::success);
                           }});
    }
    QPointer<SupervisoryControl> self(this);
    options.push_back(
        {statusIcon(StatusIconKind::film, c.onSurface, 18), QStringLiteral("打开回放工具"),
         [self, open = _openers.recordings] { open(self ? static_cast<QWidget *>(self) : topWindow()); }});
    StatusChoiceList::show(QString(), std::move(options));
}

void SupervisoryControl::openInterfacePicker() {
    std::vector<StatusChoiceList::Option> options;
    auto session = termModel;
    for (const NetworkStat &stat : session->networkStat().networkStat) {
        const QString name = stat.interface.value_or(QString());
        options.push_back(
            {QIcon(), StatusReadouts::interfaceName(stat), [session, name] { session->selectedInterface.set(name); }});
    }
    StatusChoiceList::show(QStringLiteral("选择网卡"), std::move(options));
}

} // namespace tolvex
