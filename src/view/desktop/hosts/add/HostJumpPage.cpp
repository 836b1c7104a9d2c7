/*
 * Edits the ordered chain of jump hosts for the host in the form. The ids in AddLogic's
 * jumpHostIds are the single source: clicks, drags and removals change that list, and its watcher
 * redraws the picker on the left and the chain on the right. Building a chain entry also starts a
 * ping when no latency is known yet; the answer is kept in _latency and triggers another redraw.
 * The connected host itself is shown below the chain as a fixed entry.
 */
#include "view/desktop/hosts/add/HostJumpPage.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/logic/pages/hosts/AddLogic.h"
#include "core/logic/pages/hosts/HostsLogic.h"
#include "view/common/SearchField.h"
#include "view/desktop/hosts/HostsWiring.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStyle>

#include <algorithm>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvex {

namespace {

// Blue marks hosts in the chain; green marks the target and a quick answer, orange a middling one,
// red a slow or failed one. Grey is for secondary text and for latency not yet known.
const QColor kBlue = QColor::fromRgba(0xFF2563EB);
const QColor kGreen = QColor::fromRgba(0xFF16A34A);
const QColor kOrange = QColor::fromRgba(0xFFF59E0B);
const QColor kRed = QColor::fromRgba(0xFFDC2626);
const QColor kGrey = QColor::fromRgba(0xFF9CA3AF);

// The comparison is case-sensitive, and an empty search text matches every host. The remark is
// optional and is tested before use.
bool matches(const HostModel &h, const QString &text) {
    return h.name.contains(text) || h.ipAddress.contains(text) || (h.remark && h.remark->contains(text));
}

} // namespace

HostJumpPage::HostJumpPage(QWidget *parent)
    : QWidget(parent), _logic(Registry::find<AddLogic>()), _hosts(Registry::put<HostServiceLogic>()),
      _pinger(hostsLogic()->pinger()) {
    setObjectName(QStringLiteral("HostJumpPage"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *left = new QWidget(this);
    left->setFixedWidth(300);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    _search = new QLineEdit(left);
    _search->setObjectName(QStringLiteral("jumpSearch"));
    _search->setFixedHeight(48);
    _search->setPlaceholderText(QStringLiteral("搜索主机名称/IP/备注..."));
    SearchField::addSearchIcon(_search, CustomAppTheme::currentColors().hintColor);
    connect(_search, &QLineEdit::textChanged, this, &HostJumpPage::_onSearchChanged);
    leftLayout->addWidget(_search);
    _picker = new QListWidget(left);
    _picker->setObjectName(QStringLiteral("jumpPicker"));
    _picker->setSpacing(3);
    connect(_picker, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // The id is copied out first, because picking changes the chain and its watcher clears
        // this list, including the clicked item.
        const QString id = item->data(Qt::UserRole).toString();
        // The "no hosts" placeholder row carries no id.
        if (!id.isEmpty()) {
            pick(id);
        }
    });
    leftLayout->addWidget(_picker, 1);
    layout->addWidget(left);

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(24, 24, 24, 24);
    rightLayout->setSpacing(0);
    _chain = new QListWidget(right);
    _chain->setObjectName(QStringLiteral("jumpChain"));
    _chain->setDragDropMode(QAbstractItemView::InternalMove);
    _chain->setDefaultDropAction(Qt::MoveAction);
    _chain->setFrameShape(QFrame::NoFrame);
    _chain->setSpacing(4);
    _chain->setStyleSheet(QStringLiteral("QListWidget{background:transparent;}"));
    connect(_chain->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int start, int, const QModelIndex &, int row) {
                // Apply to the form after Qt has finished the drop.
                QTimer::singleShot(0, this, [this, start, row] { moveChainItem(start, row); });
            });
    rightLayout->addWidget(_chain, 1);
    rightLayout->addSpacing(32);
    _count = new QLabel(right);
    _count->setObjectName(QStringLiteral("jumpCount"));
    _count->setStyleSheet(QStringLiteral("font-size:14px;font-weight:600;"));
    rightLayout->addWidget(_count);
    rightLayout->addSpacing(8);
    _targetBox = new QWidget(right);
    auto *targetLayout = new QVBoxLayout(_targetBox);
    targetLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(_targetBox);
    layout->addWidget(right, 1);

    // Watching starts before the hosts are first assigned below, since that assignment is what
    // draws the picker.
    _pickerHosts.watch(this, [this] { _rebuildPicker(); });
    // Both lists depend on the chain: the picker highlights the hosts in it, the right side shows
    // them in order.
    _logic->state.jumpHostIds.watch(this, [this] {
        _rebuildPicker();
        _rebuildChain();
    });
    // A renamed or deleted host changes the entries on both sides, even though the chain of ids is
    // the same.
    _hosts->state->hosts.watch(this, [this] {
        _pickerHosts.assign(_hosts->state->hosts.items());
        _rebuildChain();
    });
    _hosts->onInit(); // opens the box and reloads the list, which fills the picker
    _pickerHosts.assign(_hosts->state->hosts.items());
    _rebuildChain();
}

// The delay warning starts at the fourth hop: 3 gives the plain text, 4 the one with the warning.
QString HostJumpPage::countText(int n) {
    return QStringLiteral("    当前主机共 ") + QString::number(n) +
           (n > 3 ? QStringLiteral(" 层跳板, 请注意延迟!") : QStringLiteral(" 层跳板"));
}

// An id without a result means a ping is still running, while a negative result means it failed.
// Limits are inclusive: 60 ms is green, 61 to 150 orange, 151 red.
std::pair<QString, QColor> HostJumpPage::latencyLine(bool hasId, std::optional<int> result) {
    if (!hasId) {
        return {QStringLiteral("延迟: -"), kGrey};
    }
    if (!result) {
        return {QStringLiteral("延迟: 检测中..."), kGrey};
    }
    if (*result < 0) {
        return {QStringLiteral("延迟: 超时"), kRed};
    }
    const QString text = QStringLiteral("延迟: ") + QString::number(*result) + QStringLiteral(" ms");
    if (*result <= 60) {
        return {text, kGreen};
    }
    return {text, *result <= 150 ? kOrange : kRed};
}

// Filters the full host list on each keystroke, not the previous result, so deleting characters
// brings hosts back. Assigning the result redraws the picker through its watcher.
void HostJumpPage::_onSearchChanged(const QString &text) {
    std::vector<std::shared_ptr<HostModel>> found;
    for (const auto &h : _hosts->state->hosts) {
        if (matches(*h, text)) {
            found.push_back(h);
        }
    }
    _pickerHosts.assign(std::move(found));
}

// A host can be in the chain only once; picking it again changes nothing. New hosts go to the end.
void HostJumpPage::pick(const QString &hostId) {
    const auto &ids = _logic->state.jumpHostIds();
    if (std::find(ids.begin(), ids.end(), hostId) == ids.end()) {
        _logic->state.jumpHostIds.append(hostId);
    }
}

// Takes the source row and the drop row as Qt reports them for a move. For ids a, b, c, dragging a
// below c gives from 0 and to 3; to becomes 2, a is taken out and put back at 2, which yields b,
// c, a.
void HostJumpPage::moveChainItem(int from, int to) {
    auto &ids = _logic->state.jumpHostIds;
    // The call is deferred, so the list may have changed since the drop. Redrawing brings the view
    // back in line with the form.
    if (from < 0 || from >= _chain->count() || from >= int(ids.size())) {
        _rebuildChain();
        return;
    }
    if (to > from) {
        --to; // the drop row counts the item still in its old place
    }
    to = std::clamp(to, 0, int(ids.size()) - 1);
    // Erase and insert happen within one update, so the order is replaced as a single change.
    ids.update([&](auto &v) {
        const QString id = v[std::size_t(from)];
        v.erase(v.begin() + from);
        v.insert(v.begin() + to, id);
    });
}

// The position is an index into jumpHostIds, not a row of the visible list. Positions out of range
// are ignored.
void HostJumpPage::removeChainItem(int p) {
    auto &ids = _logic->state.jumpHostIds;
    if (p < 0 || p >= int(ids.size())) {
        return;
    }
    // Must precede the removal, after which position p refers to another hop. Forgetting the
    // latency means the host is pinged afresh if it is picked again.
    _latency.remove(ids.at(std::size_t(p)));
    ids.removeAt(std::size_t(p));
}

void HostJumpPage::_rebuildPicker() {
    _picker->clear();
    if (_pickerHosts.empty()) {
        auto *item = new QListWidgetItem(QStringLiteral("无可用主机"), _picker);
        item->setTextAlignment(Qt::AlignCenter);
        item->setForeground(kGrey);
        // With no flags set the row can be neither selected nor clicked like a host.
        item->setFlags(Qt::NoItemFlags);
        return;
    }
    const auto &ids = _logic->state.jumpHostIds();
    for (const auto &h : _pickerHosts) {
        const bool marked = std::find(ids.begin(), ids.end(), h->id) != ids.end();
        auto *item = new QListWidgetItem(_picker);
        item->setData(Qt::UserRole, h->id);
        item->setData(Qt::UserRole + 1, marked);
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("pickerEntry"));
        w->setStyleSheet(QStringLiteral("#pickerEntry{border:1px solid %1;border-radius:8px;}")
                             .arg(marked ? kBlue.name() : QStringLiteral("rgba(128,128,128,60)")));
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(10, 6, 10, 6);
        auto *dotLabel = new QLabel(QStringLiteral("●"), w);
        dotLabel->setStyleSheet(QStringLiteral("color:%1;font-size:10px;").arg(marked ? kBlue.name() : kGrey.name()));
        l->addWidget(dotLabel);
        auto *texts = new QVBoxLayout;
        auto *name = new QLabel(h->name, w);
        name->setStyleSheet(QStringLiteral("font-size:14px;font-weight:600;%1")
                                .arg(marked ? "color:" + kBlue.name() + ";" : QString()));
        auto *addr = new QLabel(h->ipAddress, w);
        addr->setStyleSheet(QStringLiteral("font-size:12px;color:%1;").arg(kGrey.name()));
        texts->addWidget(name);
        texts->addWidget(addr);
        l->addLayout(texts, 1);
        // The list does not measure embedded widgets by itself; without the hint the row would not
        // get the widget's height.
        item->setSizeHint(w->sizeHint());
        _picker->setItemWidget(item, w);
    }
}

void HostJumpPage::_rebuildChain() {
    _chain->clear();
    const auto &ids = _logic->state.jumpHostIds();
    int position = 0;
    for (const auto &id : ids) {
        // Counted before hidden hosts are skipped, so that the remove button gets the right index.
        // With ids a, b, c and b deleted, c is on row 1 but has position 2.
        const int at = position++;
        auto host = _hosts->getHostById(id);
        if (!host) {
            continue; // a deleted host stays in the list but is not shown
        }
        auto *item = new QListWidgetItem(_chain);
        item->setData(Qt::UserRole, id);
        auto *w = _buildChainItem(host, false, at);
        item->setSizeHint(w->sizeHint());
        _chain->setItemWidget(item, w);
    }
    _count->setText(countText(int(ids.size())));

    if (_target) {
        _target->hide(); // off screen now; deleted from the event loop
        _target->deleteLater();
    }
    std::shared_ptr<HostModel> target =
        _logic->state.id().isEmpty() ? nullptr : _hosts->getHostById(_logic->state.id());
    if (!target) {
        target = std::make_shared<HostModel>();
        target->name = QStringLiteral("当前主机");
        target->ipAddress = _logic->state.ipAddress();
        target->port = 22;
    }
    _target = _buildChainItem(target, true, -1);
    _targetBox->layout()->addWidget(_target);
}

// Builds one entry for a hop or for the target. The target has a green arrow, an extra line and no
// remove button, so its position of -1 is not used.
QWidget *HostJumpPage::_buildChainItem(const std::shared_ptr<HostModel> &host, bool target, int position) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("chainItem"));
    w->setStyleSheet(QStringLiteral("#chainItem{border:1px solid rgba(128,128,128,70);border-radius:10px;}"));
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(12, 10, 12, 10);
    auto *arrow = new QLabel(QStringLiteral("↓"), w);
    arrow->setFixedSize(20, 20);
    arrow->setAlignment(Qt::AlignCenter);
    arrow->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:10px;font-weight:700;")
                             .arg((target ? kGreen : kBlue).name()));
    l->addWidget(arrow, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(host->name, w);
    name->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;"));
    texts->addWidget(name);
    texts->addWidget(new QLabel(QStringLiteral("IP: ") + host->ipAddress + ":" + QString::number(host->port), w));
    const bool hasId = !host->id.isEmpty();
    std::optional<int> result;
    // An absent key and a stored -1 differ: the first leads to a ping below, the second is shown
    // as a timeout.
    if (hasId && _latency.contains(host->id)) {
        result = _latency.value(host->id);
    }
    const auto [text, colour] = latencyLine(hasId, result);
    auto *latency = new QLabel(text, w);
    latency->setObjectName(QStringLiteral("latency"));
    latency->setStyleSheet(QStringLiteral("color:%1;").arg(colour.name()));
    texts->addWidget(latency);
    if (target) {
        auto *current = new QLabel(QStringLiteral("✔ 当前连接主机"), w);
        current->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(kGreen.name()));
        texts->addWidget(current);
    }
    l->addLayout(texts, 1);
    if (!target) {
        auto *close = new QToolButton(w);
        close->setObjectName(QStringLiteral("removeJump"));
        close->setText(QStringLiteral("✕"));
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this, [this, position] { removeChainItem(position); });
        l->addWidget(close, 0, Qt::AlignTop);
    }
    // A failed ping also leaves a result, so the redraw that follows it does not ping again
    // without end.
    if (hasId && !result) {
        _loadPing(host);
    }
    return w;
}

// Pings one host in the background and redraws the chain with the answer. _latency holds two kinds
// of keys: the host id with its result, and the id with a pending suffix while a ping is under
// way.
void HostJumpPage::_loadPing(const std::shared_ptr<HostModel> &host) {
    // Marked as pending so rebuilds do not start a second ping.
    if (_latency.contains(host->id + QStringLiteral("\x01pending"))) {
        return;
    }
    // Only the presence of this key matters, not its value. It is set before the ping is
    // scheduled, so a redraw in between finds it.
    _latency.insert(host->id + QStringLiteral("\x01pending"), 0);
    auto run = [](QPointer<HostJumpPage> self, HostsLogic::Pinger pinger, QString id,
                  QString address) -> QCoro::Task<> {
        // Stays at -1 if the ping throws, which latencyLine() shows as a timeout.
        int v = -1;
        try {
            v = co_await pinger(address);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Ping error: " + QString::fromUtf8(e.what());
        }
        if (!self) {
            co_return; // the tab is gone
        }
        // The pending mark goes and the result is stored before the redraw, which then finds a
        // value and starts no new ping.
        self->_latency.remove(id + QStringLiteral("\x01pending"));
        self->_latency.insert(id, v);
        self->_rebuildChain();
    };
    // Started from the event loop: a quick answer must not rebuild the chain
    // while it is being built.
    QTimer::singleShot(0, this, [this, run, id = host->id, address = host->ipAddress] {
        // The page is the timer's context, so nothing starts if it is destroyed first; the
        // QPointer covers its destruction during the ping.
        startDetached(run(QPointer<HostJumpPage>(this), _pinger, id, address));
    });
}

} // namespace tolvex
