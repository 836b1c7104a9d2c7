#include "view/desktop/term/tunnel/TunnelWidget.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "core/logic/stores/forward/ForwardServiceLogic.h"
#include "session/term/TermModel.h"
#include "view/common/widget/NewDialog.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

namespace tolvex {

namespace {

QString tunnelLabel(const QString &name) {
    return name.isEmpty() ? QString() : QStringLiteral("[") + name + QStringLiteral("]:");
}

// The toast of a start, once the listener is bound or has failed; it does not
// need the dialog, which may be closed by then.
TermModel::ForwardStarted tunnelStartToast(const QString &name) {
    return [name](const std::optional<QString> &failure) {
        if (failure) {
            showToastFlat(QStringLiteral("提示"), tunnelLabel(name) + QStringLiteral("该隧道未能启动: ") + *failure,
                          ToastKind::warning);
        } else {
            showToastFlat(QStringLiteral("提示"), tunnelLabel(name) + QStringLiteral("该隧道已启动"),
                          ToastKind::success);
        }
    };
}

QLineEdit *tunnelField(const QString &text, const QString &label) {
    auto *f = new QLineEdit(text);
    f->setPlaceholderText(label);
    f->setToolTip(label);
    return f;
}

QWidget *labelled(const QString &label, QLineEdit *field) {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(new QLabel(label));
    l->addWidget(field);
    return box;
}

QLabel *heading(const QString &text) {
    auto *l = new QLabel(text);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    l->setFont(f);
    return l;
}

} // namespace

TunnelWidget::TunnelWidget(std::shared_ptr<TermModel> model, QWidget *parent)
    : QWidget(parent), termModel(std::move(model)) {
    _store = Registry::obtain<ForwardServiceLogic>();
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *title = new QLabel(QStringLiteral("端口转发"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    layout->addWidget(heading(QStringLiteral("已转发端口")));
    auto *scroll = new QScrollArea;
    _scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(100);
    scroll->setMaximumHeight(280);
    _list = new QWidget;
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(6);
    scroll->setWidget(_list);
    _empty = new QLabel(QStringLiteral("暂无转发配置"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("border: 1px solid grey; border-radius: 8px; padding: 24px; color: grey;"));
    layout->addWidget(scroll);
    layout->addWidget(_empty);

    layout->addSpacing(16);
    layout->addWidget(heading(QStringLiteral("添加端口转发")));
    _localIP = tunnelField(QStringLiteral("127.0.0.1"), QStringLiteral("本地地址"));
    _localPort = tunnelField(QStringLiteral("3307"), QStringLiteral("端口"));
    _remoteHost = tunnelField(QStringLiteral("127.0.0.1"), QStringLiteral("目标地址"));
    _remotePort = tunnelField(QStringLiteral("3306"), QStringLiteral("端口"));
    _remark = tunnelField(QString(), QStringLiteral("备注"));
    auto *fields = new QHBoxLayout;
    fields->setSpacing(8);
    fields->addWidget(labelled(QStringLiteral("本地地址"), _localIP), 1);
    fields->addWidget(labelled(QStringLiteral("端口"), _localPort), 1);
    fields->addWidget(new QLabel(QStringLiteral("→")));
    fields->addWidget(labelled(QStringLiteral("目标地址"), _remoteHost), 1);
    fields->addWidget(labelled(QStringLiteral("端口"), _remotePort), 1);
    layout->addLayout(fields);
    layout->addWidget(labelled(QStringLiteral("备注"), _remark));
    _tips = new QLabel;
    _tips->setWordWrap(true);
    layout->addWidget(_tips);
    layout->addSpacing(30);

    auto *actions = new QHBoxLayout;
    _localMode = new QPushButton(QStringLiteral("本地"));
    _remoteMode = new QPushButton(QStringLiteral("远程"));
    _modes = new QButtonGroup(this);
    _modes->setExclusive(true);
    for (auto [button, id] : {std::pair{_localMode, 0}, std::pair{_remoteMode, 1}}) {
        button->setCheckable(true);
        _modes->addButton(button, id);
        actions->addWidget(button);
    }
    _localMode->setChecked(true);
    // The chosen mode is filled with the primary colour, the other one only outlined.
    const AppColorScheme colors = CustomAppTheme::currentColors();
    const QString modeStyle =
        QStringLiteral("QPushButton{padding:4px 18px;border:1px solid %1;background:transparent;color:%2;}"
                       "QPushButton:checked{background:%1;color:%3;}")
            .arg(CustomAppTheme::css(colors.primary), CustomAppTheme::css(colors.onSurface),
                 CustomAppTheme::css(colors.onPrimary));
    _localMode->setStyleSheet(modeStyle + QStringLiteral("QPushButton{border-top-left-radius:6px;"
                                                         "border-bottom-left-radius:6px;}"));
    _remoteMode->setStyleSheet(modeStyle + QStringLiteral("QPushButton{border-top-right-radius:6px;"
                                                          "border-bottom-right-radius:6px;}"));
    actions->setSpacing(0);
    actions->addStretch(1);
    _forward = new QPushButton(QStringLiteral("转发端口"));
    actions->addWidget(_forward);
    layout->addLayout(actions);

    layout->addWidget(heading(QStringLiteral("tips:")));
    for (const char *hint : {"1.可使用netstat -tuln命令查看端口监听情况",
                             "2.如远程无法监听0.0.0.0请检查/etc/ssh/sshd_config配置，打开[GatewayPorts yes]以及["
                             "AllowTcpForwarding yes]"}) {
        auto *l = new QLabel(QString::fromUtf8(hint));
        l->setWordWrap(true);
        auto *opacity = new QGraphicsOpacityEffect(l);
        opacity->setOpacity(0.8);
        l->setGraphicsEffect(opacity);
        layout->addWidget(l);
    }
    layout->addStretch(1);

    for (QLineEdit *f : {_localIP, _localPort, _remoteHost, _remotePort}) {
        connect(f, &QLineEdit::textChanged, this, [this] { _updateTips(); });
    }
    connect(_modes, &QButtonGroup::idClicked, this, [this] { _updateTips(); });
    connect(_forward, &QPushButton::clicked, this, [this] { submit(); });
    _store->state->forwards.watch(this, [this] { _rebuildRows(); });
    if (termModel) {
        // Queued: a stop pressed in a row ends the forward inside that row's click.
        connect(termModel.get(), &TermModel::forwardsChanged, this, &TunnelWidget::_rebuildRows,
                Qt::QueuedConnection);
    }
    _updateTips();
    _rebuildRows();
}

int TunnelWidget::mode() const { return _modes->checkedId() == 1 ? 1 : 0; }

QString TunnelWidget::tips() const { return _tips->text(); }

bool TunnelWidget::showsEmpty() const { return _rows.empty() && !_empty->isHidden(); }

QString TunnelWidget::describe(const ForwardModel &r, int n) {
    const QString local = r.localIP + QStringLiteral(":") + r.localPort;
    const QString remote = r.remoteHost + QStringLiteral(":") + r.remotePort;
    if (r.type == QLatin1String("0")) {
        return QString::number(n) + QStringLiteral(": 本地的") + local + QStringLiteral(" → 转发至远程的") + remote;
    }
    return QString::number(n) + QStringLiteral(": 远程的") + remote + QStringLiteral(" → 转发至本地的") + local;
}

QString TunnelWidget::tipsFor(int mode, const QString &localPort, const QString &targetPort) {
    if (mode == 0) {
        return QStringLiteral("将本地端口: ") + localPort + QStringLiteral(" 上的连接转发至服务器的: ") + targetPort +
               QStringLiteral(" 端口");
    }
    return QStringLiteral("将服务器端口: ") + targetPort + QStringLiteral(" 上的连接转发至本地的: ") + localPort +
           QStringLiteral(" 端口");
}

void TunnelWidget::_updateTips() { _tips->setText(tipsFor(mode(), _localPort->text(), _remotePort->text())); }

void TunnelWidget::_rebuildRows() {
    while (QLayoutItem *item = _listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _rows.clear();
    const auto rules = _store && termModel && termModel->host ? _store->getForwardsByHostUUID(termModel->host->id)
                                                    : std::vector<std::shared_ptr<ForwardModel>>{};
    int n = 0;
    for (const auto &rule : rules) {
        ++n;
        auto *box = new QFrame;
        box->setFrameShape(QFrame::StyledPanel);
        auto *row = new QHBoxLayout(box);
        auto *texts = new QVBoxLayout;
        Row r{rule};
        r.title = new QLabel(rule->name.isEmpty() ? QStringLiteral("暂无备注") : rule->name);
        QFont bold = r.title->font();
        bold.setBold(true);
        r.title->setFont(bold);
        r.detail = new QLabel(describe(*rule, n));
        r.detail->setWordWrap(true);
        texts->addWidget(r.title);
        texts->addWidget(r.detail);
        row->addLayout(texts, 1);
        const bool running = isRunningHere(*rule);
        r.startStop = new QPushButton(running ? QStringLiteral("■") : QStringLiteral("▶"));
        r.startStop->setToolTip(running ? QStringLiteral("停止") : QStringLiteral("启动"));
        r.startStop->setStyleSheet(running ? QStringLiteral("color: #E53935;") : QStringLiteral("color: #43A047;"));
        r.remove = new QPushButton(QStringLiteral("✕"));
        r.remove->setToolTip(QStringLiteral("删除"));
        r.remove->setStyleSheet(QStringLiteral("color: #E53935;"));
        row->addWidget(r.startStop);
        row->addWidget(r.remove);
        connect(r.startStop, &QPushButton::clicked, this, [this, rule] { toggleRow(rule); });
        connect(r.remove, &QPushButton::clicked, this, [this, rule] { deleteRow(rule); });
        _listLayout->addWidget(box);
        _rows.push_back(r);
    }
    _listLayout->addStretch(1);
    _scroll->setVisible(!_rows.empty());
    _empty->setVisible(_rows.empty());
}

void TunnelWidget::_start(const std::shared_ptr<ForwardModel> &rule) {
    if (termModel) {
        startDetached(termModel->startForward(rule, tunnelStartToast(rule->name)));
    }
}

void TunnelWidget::submit() {
    const QString localIP = _localIP->text().trimmed();
    const QString localPort = _localPort->text().trimmed();
    const QString remoteHost = _remoteHost->text().trimmed();
    const QString remotePort = _remotePort->text().trimmed();
    if (localIP.isEmpty() || localPort.isEmpty() || remoteHost.isEmpty() || remotePort.isEmpty()) {
        showToastFlat(QStringLiteral("请补充完整内容"), QStringLiteral("请补充完整内容"), ToastKind::warning);
        return;
    }
    auto rule = std::make_shared<ForwardModel>();
    rule->uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    rule->name = _remark->text();
    rule->hostUUID = termModel && termModel->host ? termModel->host->id : QString();
    rule->type = QString::number(mode());
    rule->localIP = localIP;
    rule->localPort = localPort;
    rule->remoteHost = remoteHost;
    rule->remotePort = remotePort;
    rule->isRunning = true;
    startDetached(_store->addForward(rule));
    _start(rule);
}

bool TunnelWidget::isRunningHere(const ForwardModel &rule) const {
    return termModel && termModel->isForwardRunning(rule.uuid);
}

void TunnelWidget::toggleRow(const std::shared_ptr<ForwardModel> &rule) {
    if (!isRunningHere(*rule)) {
        // The flag is this run's only; the icon follows the forward itself.
        rule->isRunning = true;
        _start(rule);
        return;
    }
    rule->isRunning = false;
    termModel->stopForward(rule->uuid); // the listener and every connection through it
    startDetached([](ForwardServiceLogic *store, std::shared_ptr<ForwardModel> r) -> QCoro::Task<> {
        auto saving = store->addForward(r);
        co_await saving;
        showToastFlat(QStringLiteral("提示"), tunnelLabel(r->name) + QStringLiteral("该隧道已停止"),
                      ToastKind::success);
    }(_store, rule));
}

void TunnelWidget::deleteRow(const std::shared_ptr<ForwardModel> &rule) {
    // A forward left running without its rule could no longer be stopped.
    if (termModel) {
        termModel->stopForward(rule->uuid);
    }
    startDetached([](ForwardServiceLogic *store, std::shared_ptr<ForwardModel> r) -> QCoro::Task<> {
        auto deleting = store->deleteForward(r->uuid);
        co_await deleting;
        showToastFlat(QStringLiteral("提示"), tunnelLabel(r->name) + QStringLiteral("该隧道已删除"),
                      ToastKind::success);
    }(_store, rule));
}

QDialog *showTunnelDialog(std::shared_ptr<TermModel> termModel) {
    return showNewDialog(true, new TunnelWidget(std::move(termModel)), 500, 700);
}

} // namespace tolvex
