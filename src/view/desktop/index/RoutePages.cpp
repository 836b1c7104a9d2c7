#include "view/desktop/index/RoutePages.h"

#include "core/i18n/Messages.h"
#include "view/desktop/index/PlaceholderPage.h"

#include <QMap>

namespace tolvex {

const QString RoutePages::kHosts = QStringLiteral("/hosts");
const QString RoutePages::kTerm = QStringLiteral("/term");
const QString RoutePages::kNote = QStringLiteral("/note");
const QString RoutePages::kSetting = QStringLiteral("/setting");
const QString RoutePages::kCommandMarket = QStringLiteral("/command_market");
const QString RoutePages::kLogin = QStringLiteral("/login");

namespace {

struct RouteEntry {
    QString page;
    QString title;
    RoutePages::Builder builder;
};

QMap<QString, RouteEntry> &table() {
    static QMap<QString, RouteEntry> t{
        {RoutePages::kHosts, {QStringLiteral("HostsPage"), QStringLiteral("主机列表"), nullptr}},
        {RoutePages::kTerm, {QStringLiteral("TermPage"), QStringLiteral("终端"), nullptr}},
        {RoutePages::kNote, {QStringLiteral("NotesPage"), QStringLiteral("笔记"), nullptr}},
        {RoutePages::kSetting, {QStringLiteral("ConfigsPage"), QStringLiteral("设置"), nullptr}},
        {RoutePages::kCommandMarket, {QStringLiteral("CommandMarketPage"), QStringLiteral("命令市场"), nullptr}},
        {RoutePages::kLogin, {QStringLiteral("LoginPage"), QStringLiteral("登录"), nullptr}},
    };
    return t;
}

} // namespace

QString RoutePages::resolve(const QString &route) { return table().contains(route) ? route : kHosts; }

QString RoutePages::pageName(const QString &route) { return table().value(resolve(route)).page; }

void RoutePages::setBuilder(const QString &route, Builder builder) {
    auto it = table().find(route);
    if (it != table().end()) {
        it->builder = std::move(builder);
    }
}

QWidget *RoutePages::build(const QString &route, QWidget *parent) {
    const RouteEntry &e = table()[resolve(route)];
    QWidget *page = e.builder ? e.builder(parent) : nullptr;
    if (!page) {
        page = new PlaceholderPage(e.page, Messages::tr(e.title), parent);
    }
    return page;
}

} // namespace tolvex
