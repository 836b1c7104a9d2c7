#include "view/desktop/index/RoutePages.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/i18n/Messages.h"

#include <QMap>
#include <QPainter>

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

QWidget *RoutePages::build(const QString &route) {
    const RouteEntry &e = table()[resolve(route)];
    QWidget *page = e.builder ? e.builder() : nullptr;
    if (!page) {
        page = new PlaceholderPage(e.page, Messages::tr(e.title));
    }
    return page;
}

PlaceholderPage::PlaceholderPage(const QString &pageName, const QString &title, QWidget *parent)
    : QWidget(parent), _title(title) {
    setObjectName(pageName);
    setAccessibleName(title);
    CustomAppTheme::watch(this, [this] { update(); });
}

void PlaceholderPage::paintEvent(QPaintEvent *) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = CustomAppTheme::appFont(CustomAppTheme::kFontFamily);
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c.onSurface);
    p.drawText(QRect(32, 24, width() - 64, 40), Qt::AlignLeft | Qt::AlignVCenter, _title);
    QColor line = c.onSurface;
    line.setAlphaF(0.08F);
    p.fillRect(QRect(32, 72, width() - 64, 1), line);
}

} // namespace tolvex
