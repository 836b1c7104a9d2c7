#include "view/desktop/hosts/HostsPage.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "core/http/HttpService.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/stores/group/GroupServiceLogic.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/logic/pages/hosts/HostsLogic.h"
#include "core/model/config_models/ConfigValues.h"
#include "view/desktop/hosts/HostsTable.h"
#include "view/desktop/hosts/HostsTableModel.h"
#include "view/desktop/hosts/HostsWiring.h"
#include "view/desktop/hosts/add/AddPage.h"
#include "view/desktop/hosts/widget/CloudDownload.h"
#include "view/desktop/hosts/widget/HostEmpty.h"
#include "view/common/SearchField.h"
#include "view/common/TermIcons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace tolvex {

namespace {

QIcon dotIcon(const QString &color, int size) {
    bool ok = false;
    const QRgb rgb = QRgb(color.toUInt(&ok, 16)) | 0xFF000000u; // alpha ignored: always opaque
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ok ? QColor::fromRgba(rgb) : QColor(Qt::gray));
    p.drawEllipse(0, 0, size, size);
    return QIcon(pm);
}

} // namespace

HostsPage::HostsPage(QWidget *parent)
    : QWidget(parent), _logic(hostsLogic()), _hosts(Registry::put<HostServiceLogic>()) {
    setObjectName(QStringLiteral("HostsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("主机列表"), this);
    title->setStyleSheet(QStringLiteral("font-size:20px;font-weight:700;"));
    layout->addWidget(title);
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("hostCount"));
    layout->addWidget(_count);

    // Search row: group dropdown and keyword field.
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    _groupBox = new QComboBox(this);
    _groupBox->setObjectName(QStringLiteral("groupFilter"));
    _groupBox->setMinimumWidth(160);
    row->addWidget(_groupBox);
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("hostSearch"));
    _search->setPlaceholderText(QStringLiteral("可通过任意关键字/IP/备注模糊搜索主机"));
    SearchField::addSearchIcon(_search, CustomAppTheme::currentColors().hintColor);
    SearchField::addClearButton(_search, CustomAppTheme::currentColors().hintColor);
    _search->setText(_logic->state.searchText());
    row->addWidget(_search, 1);
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        _logic->state.searchText.set(text);
        _logic->state.keyword.set(text.trimmed());
    });
    auto *groups = Registry::put<GroupServiceLogic>();
    groups->state->groups.watch(this, [this] { _fillGroups(); });
    _fillGroups();
    connect(_groupBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) {
            _logic->state.groupFilter.set(_groupBox->itemData(index).toString());
        }
    });

    // Button row.
    _add = new QPushButton(QStringLiteral("＋ 添加主机"), this);
    _add->setObjectName(QStringLiteral("addHost"));
    auto *download = new QPushButton(QStringLiteral("☁ 云端下载"), this);
    auto *sync = new QPushButton(QStringLiteral("⟳ 同步"), this);
    for (auto *b : {_add, download, sync}) {
        row->addWidget(b);
    }
    connect(_add, &QPushButton::clicked, this, [] { openHostDialog(QString()); });
    download->setObjectName(QStringLiteral("cloudDownload"));
    connect(download, &QPushButton::clicked, this, [] { CloudDownload::open(); });
    connect(sync, &QPushButton::clicked, this, [] {
        if (Registry::isRegistered<HttpService>()) {
            startDetached(httpService().autoSync());
        }
    });
    layout->addLayout(row);

    _stack = new QStackedLayout;
    _table = new HostsTable(this);
    _empty = new HostEmpty(this);
    _stack->addWidget(_table);
    _stack->addWidget(_empty);
    layout->addLayout(_stack, 1);

    _hosts->state->hosts.watch(this, [this] { _rebuild(); });
    _rebuild();
    _watchAutoSync();
}

bool HostsPage::showsEmpty() const { return _stack->currentWidget() == _empty; }

void HostsPage::_fillGroups() {
    const QString current = _logic->state.groupFilter();
    QSignalBlocker block(_groupBox);
    _groupBox->clear();
    _groupBox->addItem(termIcon(TermIconKind::menu, CustomAppTheme::currentColors().hintColor, 16), QStringLiteral("全部分组"),
                       QStringLiteral("all"));
    for (const auto &g : Registry::put<GroupServiceLogic>()->state->groups) {
        _groupBox->addItem(dotIcon(g->color, 12), g->name, g->id);
    }
    const int at = _groupBox->findData(current);
    _groupBox->setCurrentIndex(at >= 0 ? at : -1);
}

void HostsPage::_rebuild() {
    const auto n = _hosts->state->hosts.size();
    _count->setText(QStringLiteral("当前共 ") + QString::number(n) + QStringLiteral(" 台主机"));
    _stack->setCurrentWidget(n > 0 ? static_cast<QWidget *>(_table) : _empty);
    _table->model()->reload();
}

void HostsPage::_watchAutoSync() {
    _logic->state.autoSyncOn.watch(this, [this] {
        if (_logic->state.autoSyncOn() && _syncToastCount < 2) {
            ++_syncToastCount;
            showToastFlat(QStringLiteral("自动同步已开启"),
                          QStringLiteral("主机、笔记、命令等相关信息将会根据设置中的配置自动加密同步"),
                          ToastKind::success);
        }
    });
    auto load = [](QPointer<HostsPage> self) -> QCoro::Task<> {
        auto item = co_await Registry::put<ConfigServiceLogic>()->loadConfig(QStringLiteral("open_sync"));
        if (self && item) {
            if (const std::optional<bool> on = configFlag(item->value)) {
                self->_logic->state.autoSyncOn.set(*on);
            }
        }
    };
    startDetached(load(QPointer<HostsPage>(this)));
}

} // namespace tolvex
