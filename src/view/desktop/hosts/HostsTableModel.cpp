#include "view/desktop/hosts/HostsTableModel.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/DateFormat.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/group/GroupServiceLogic.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/logic/pages/hosts/HostsLogic.h"
#include "view/desktop/hosts/HostsWiring.h"

#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

namespace tolvex {

namespace {

QPixmap dot(const QColor &c, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(0, 0, size, size);
    return pm;
}

} // namespace

HostsTableModel::HostsTableModel(QObject *parent)
    : QAbstractTableModel(parent), _hosts(Registry::put<HostServiceLogic>()), _logic(hostsLogic()),
      _groups(Registry::put<GroupServiceLogic>()) {
    auto cellsChanged = [this] {
        if (!_rows.empty()) {
            emit dataChanged(index(0, 0), index(int(_rows.size()) - 1, colCount - 1));
        }
    };
    _logic->state.pingResults.watch(this, cellsChanged);
    _logic->state.selectedHostIds.watch(this, cellsChanged);
    _logic->state.hideAddress.watch(this, cellsChanged);
    _groups->state->groups.watch(this, cellsChanged);
    _logic->state.groupFilter.watch(this, [this] { reload(); });
    _logic->state.keyword.watch(this, [this] { reload(); });
    reload();
}

int HostsTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

int HostsTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : colCount; }

void HostsTableModel::reload() {
    const QString filter = _logic->state.groupFilter();
    beginResetModel();
    _rows = _hosts->fetchHostByGroupIdAndKeyword(filter == QLatin1String("all") ? QString() : filter,
                                                 _logic->state.keyword());
    endResetModel();
}

std::shared_ptr<HostModel> HostsTableModel::hostAt(int row) const {
    return row >= 0 && row < int(_rows.size()) ? _rows[std::size_t(row)] : nullptr;
}

void HostsTableModel::setHoveredHostId(const QString &id) {
    if (id == _hovered) {
        return;
    }
    _hovered = id;
    if (!_rows.empty()) {
        emit dataChanged(index(0, 0), index(int(_rows.size()) - 1, colCount - 1), {Qt::BackgroundRole});
    }
}

QString HostsTableModel::pingText(int v) { return v < 1 ? QStringLiteral("-") : QString::number(v) + " ms"; }

QColor HostsTableModel::pingColor(int v, const QColor &normal) {
    if (v > 0 && v <= 60) {
        return QColor(0xFF4CAF50);
    }
    if (v > 60 && v <= 100) {
        return QColor(0xFFFF9800);
    }
    if (v > 100) {
        return QColor(0xFFF44336);
    }
    return normal;
}

void HostsTableModel::_startPing(const QString &address) const {
    // One ping per address at a time; rows that share it wait for the same one.
    if (_pending.contains(address)) {
        return;
    }
    _pending.insert(address);
    QPointer<HostsTableModel> self(const_cast<HostsTableModel *>(this));
    HostsLogic *logic = _logic;
    QTimer::singleShot(0, logic, [self, logic, address] {
        auto run = [](QPointer<HostsTableModel> self, HostsLogic *logic, QString address) -> QCoro::Task<> {
            co_await logic->getPing(address);
            if (self) {
                self->_pending.remove(address);
            }
        };
        startDetached(run(self, logic, address));
    });
}

QVariant HostsTableModel::data(const QModelIndex &index, int role) const {
    const auto host = hostAt(index.row());
    if (!host) {
        return {};
    }
    const auto &st = _logic->state;
    const int col = index.column();
    if (role == Qt::BackgroundRole) {
        if (host->id == _hovered) {
            QColor c = CustomAppTheme::currentColors().primary;
            c.setAlphaF(0.18);
            return c;
        }
        return {};
    }
    if (role == Qt::CheckStateRole && col == colName) {
        return st.selectedHostIds.contains(host->id) ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::DecorationRole && col == colGroup) {
        const auto group = _groups->getGroupById(host->groupId);
        bool ok = false;
        const QRgb argb = group ? QRgb(group->color.toUInt(&ok, 16)) : 0;
        return dot(group && ok ? QColor::fromRgba(argb) : CustomAppTheme::currentColors().primary, 10);
    }
    if (role == Qt::ForegroundRole && col == colPing) {
        const int *v = st.pingResults.get(host->ipAddress);
        return pingColor(v ? *v : 0, CustomAppTheme::currentColors().onSurface);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    switch (col) {
    case colName: return host->name;
    case colAddress:
        if (host->hostType.value_or(HostModel::Ssh) == HostModel::Serial) {
            return QStringLiteral("🖨️ Serial串口");
        }
        return st.hideAddress() ? QStringLiteral("***") : host->ipAddress;
    case colRemark: return host->remark ? *host->remark : QStringLiteral("-");
    case colLastConnection:
        return host->lastConnection
                   ? formatDate(host->lastConnection->toQDateTime(), QStringLiteral("yyyy-MM-dd HH:mm"))
                   : QStringLiteral("-");
    case colPing: {
        if (const int *v = st.pingResults.get(host->ipAddress)) {
            return pingText(*v);
        }
        if (role == Qt::DisplayRole) {
            _startPing(host->ipAddress);
        }
        return QStringLiteral("-");
    }
    case colGroup: {
        const auto group = _groups->getGroupById(host->groupId);
        return group ? group->name : QStringLiteral("默认");
    }
    case colActions: return role == Qt::ToolTipRole ? QVariant() : QVariant(QString());
    default: return {};
    }
}

bool HostsTableModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    const auto host = hostAt(index.row());
    if (!host || role != Qt::CheckStateRole || index.column() != colName) {
        return false;
    }
    _logic->state.tick(host->id, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags HostsTableModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.column() == colName) {
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

QVariant HostsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char *titles[colCount] = {"名称", "IP  ◉", "备注", "最后连接时间", "Ping  ⟳", "所属分组", "操作"};
    return QString::fromUtf8(titles[section]);
}

} // namespace tolvex
