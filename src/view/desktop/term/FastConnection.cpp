#include "view/desktop/term/FastConnection.h"

#include "view/desktop/term/FastConnectionRow.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/logic/pages/hosts/HostsLogic.h"
#include "view/common/widget/Snackbar.h"
#include "view/desktop/hosts/HostsWiring.h"
#include "view/common/SearchField.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvex {

namespace {

bool quickConnectMatches(const HostModel &h, const QString &query) {
    return h.name.toLower().contains(query) || h.ipAddress.toLower().contains(query) ||
           (h.remark && h.remark->toLower().contains(query));
}

QLabel *heading(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("fastHeading"));
    label->setStyleSheet(QStringLiteral("font-size:13px;font-weight:600;padding:8px 4px 2px 4px;"));
    return label;
}

} // namespace

FastConnection::Groups FastConnection::group(const std::vector<std::shared_ptr<HostModel>> &hosts,
                                             const QString &query) {
    Groups g;
    std::vector<std::shared_ptr<HostModel>> stamped;
    for (const auto &h : hosts) {
        if (h->lastConnection) {
            stamped.push_back(h);
        }
    }
    std::stable_sort(stamped.begin(), stamped.end(), [](const auto &a, const auto &b) {
        return a->lastConnection->microsSinceEpoch > b->lastConnection->microsSinceEpoch;
    });
    if (stamped.size() > static_cast<std::size_t>(kMaxRecent)) {
        stamped.resize(kMaxRecent);
    }
    g.recent = stamped;
    for (const auto &h : hosts) {
        const bool isRecent =
            std::any_of(g.recent.begin(), g.recent.end(), [&](const auto &r) { return r->id == h->id; });
        if (!isRecent) {
            g.all.push_back(h);
        }
    }
    const QString q = query.trimmed().toLower();
    if (!q.isEmpty()) {
        auto drop = [&](std::vector<std::shared_ptr<HostModel>> &list) {
            list.erase(
                std::remove_if(list.begin(), list.end(), [&](const auto &h) { return !quickConnectMatches(*h, q); }),
                list.end());
        };
        drop(g.recent);
        drop(g.all);
    }
    return g;
}

QString FastConnection::title(const HostModel &host) { return host.name.isEmpty() ? host.ipAddress : host.name; }

QString FastConnection::avatarText(const HostModel &host) {
    return host.name.isEmpty() ? QStringLiteral("?") : host.name.left(1).toUpper();
}

QString FastConnection::subtitle(const HostModel &host) {
    const QString when =
        host.lastConnection ? host.lastConnection->format(u"yyyy-MM-dd HH:mm") : QStringLiteral("无记录");
    return QStringLiteral("IP: ") + host.ipAddress + QStringLiteral("｜") + when;
}

FastConnection::FastConnection(QWidget *parent) : QWidget(parent), _hosts(Registry::put<HostServiceLogic>()) {
    setObjectName(QStringLiteral("FastConnection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("fastSearch"));
    _search->setPlaceholderText(QStringLiteral("搜索主机名称、IP 或备注"));
    SearchField::addSearchIcon(_search, CustomAppTheme::currentColors().iconColor);
    SearchField::addClearButton(_search, CustomAppTheme::currentColors().iconColor);
    _search->setMinimumHeight(36);
    layout->addWidget(_search);
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) { searchText.set(text); });

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("fastScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("fastList"));
    _list->setAttribute(Qt::WA_TranslucentBackground);
    _list->setStyleSheet(QStringLiteral("#fastList{background:transparent;}"));
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(6);
    scroll->setWidget(_list);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    _hosts->state->hosts.watch(this, [this] { _rebuild(); });
    searchText.watch(this, [this] { _rebuild(); });
    _rebuild();
}

void FastConnection::_rebuild() {
    while (QLayoutItem *item = _listLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const Groups g = group(_hosts->state->hosts.items(), searchText());
    auto add = [this](QWidget *w) {
        _listLayout->addWidget(w);
        w->show();
    };
    if (!g.recent.empty()) {
        add(heading(QStringLiteral("最近连接"), _list));
        for (const auto &h : g.recent) {
            add(new FastConnectionRow(h, _list));
        }
    }
    if (!g.all.empty()) {
        add(heading(QStringLiteral("全部主机"), _list));
        for (const auto &h : g.all) {
            add(new FastConnectionRow(h, _list));
        }
    }
    _listLayout->addStretch(1);
}

} // namespace tolvex
