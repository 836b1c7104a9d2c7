/*
 * Turns a route name into a widget in two steps: a fixed table says which names exist, and each
 * instance keeps the builders plugged in for them. Building a page or asking for its name first
 * goes through resolve, so an unknown name lands on the hosts entry.
 */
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
};

const QMap<QString, RouteEntry> &table() {
    // Built on the first call, so the route constants used as keys are ready for any call made
    // after static initialization.
    static const QMap<QString, RouteEntry> t{
        {RoutePages::kHosts, {QStringLiteral("HostsPage"), QStringLiteral("主机列表")}},
        {RoutePages::kTerm, {QStringLiteral("TermPage"), QStringLiteral("终端")}},
        {RoutePages::kNote, {QStringLiteral("NotesPage"), QStringLiteral("笔记")}},
        {RoutePages::kSetting, {QStringLiteral("ConfigsPage"), QStringLiteral("设置")}},
        {RoutePages::kCommandMarket, {QStringLiteral("CommandMarketPage"), QStringLiteral("命令市场")}},
        {RoutePages::kLogin, {QStringLiteral("LoginPage"), QStringLiteral("登录")}},
    };
    return t;
}

} // namespace

QString RoutePages::resolve(const QString &route) { return table().contains(route) ? route : kHosts; }

QString RoutePages::pageName(const QString &route) { return table().value(resolve(route)).page; }

void RoutePages::plug(const QString &route, Builder builder) {
    // Checked directly and not through resolve, or a mistyped route would overwrite the hosts
    // builder.
    if (!table().contains(route)) {
        return;
    }
    if (builder) {
        _builders.insert(route, std::move(builder));
    } else {
        _builders.remove(route);
    }
}

QWidget *RoutePages::build(const QString &route, QWidget *parent) const {
    const QString known = resolve(route);
    // An unplugged route gives an empty function, which would throw if called, hence the test
    // below. With nothing plugged, "/foo" becomes "/hosts" and ends as the HostsPage placeholder.
    const Builder builder = _builders.value(known);
    QWidget *page = builder ? builder(parent) : nullptr;
    if (!page) {
        const RouteEntry e = table().value(known);
        page = new PlaceholderPage(e.page, Messages::tr(e.title), parent);
    }
    return page;
}

} // namespace tolvex
