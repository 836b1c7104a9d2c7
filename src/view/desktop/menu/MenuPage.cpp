/*
 * Assembles the side menu and ties it to the shared logic objects and the home services. Taps on
 * rows go through tapEntry(), which either toggles the AI panel or changes selection and route
 * together. In the other direction, signals and state watchers call small refresh methods, each of
 * which reads the current state afresh, so they can run in any order and repeatedly. The notice
 * takes a longer path: the first show starts a fetch, the result goes into the menu state, and the
 * watcher of that state updates the card.
 */
#include "view/desktop/menu/MenuPage.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/theme/ThemeColorController.h"
#include "core/common/util/Task.h"
#include "core/i18n/Messages.h"
#include "core/logic/pages/ai/AiLogic.h"
#include "core/logic/pages/home/HomeLogic.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "view/desktop/home/HomeServices.h"
#include "view/common/SvgIcon.h"
#include "view/desktop/menu/MenuEntry.h"
#include "view/desktop/menu/NoticeCard.h"
#include "view/desktop/menu/UserCard.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvex {

namespace {

// Plain UTF-8 literals, so the table can be constexpr; they become QString, and the labels are
// translated, when the rows are built.
struct EntryDef {
    const char *label;
    const char *key;
    const char *icon;
    const char *badge;
};

// The order here is the order on screen. A key serves as row identity, selection value and route,
// so "hosts" leads to "/hosts"; "ai" is the exception and has no route of its own here.
constexpr EntryDef kEntries[] = {
    {"主机列表", "hosts", ":/static/img/svg/menu_dashboard.svg", ""},
    {"终端", "term", ":/static/img/svg/menu_terminal.svg", ""},
    {"AI助手", "ai", ":/static/img/svg/menu_blur.svg", ""},
    {"笔记", "note", ":/static/img/svg/menu_note.svg", "BETA"},
    {"命令市场", "command_market", ":/static/img/svg/menu_bulb.svg", ""},
    {"设置", "setting", ":/static/img/svg/menu_setting.svg", ""},
};

} // namespace

QString MenuPage::limitText(const QString &text) {
    // Counting code points instead of UTF-16 units keeps an emoji stored as a surrogate pair from
    // being cut in half. Ten code points come back unchanged; eleven become the first ten plus the
    // ellipsis.
    const QList<uint> cps = text.toUcs4();
    if (cps.size() <= 10) {
        return text;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(cps.constData()), 10) + QStringLiteral("…");
}

MenuPage::MenuPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MenuPage"));
    _menu = Registry::find<MenuLogic>();
    _index = Registry::find<IndexLogic>();
    Registry::find<HomeLogic>();
    _ai = Registry::put<AiLogic>();
    _services = &HomeServices::current();

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    _logo = new QLabel(this);
    _logo->setObjectName(QStringLiteral("menuLogo"));
    _logo->setFixedSize(32, 32);
    _title = new QLabel(QStringLiteral("Tolvex-Pro"), this);
    _title->setObjectName(QStringLiteral("menuTitle"));
    header->addWidget(_logo);
    header->addWidget(_title, 1);
    col->addLayout(header);
    col->addSpacing(12);

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("menuSearch"));
    _search->setPlaceholderText(Messages::tr(QStringLiteral("搜索")));
    // Click focus keeps the field out of the tab order, so it does not take the keyboard unless it
    // is clicked.
    _search->setFocusPolicy(Qt::ClickFocus);
    col->addWidget(_search);
    col->addSpacing(10);

    for (const auto &def : kEntries) {
        auto *e = new MenuEntry(QString::fromUtf8(def.key), Messages::tr(QString::fromUtf8(def.label)),
                                QString::fromUtf8(def.icon), QString::fromUtf8(def.badge), this);
        connect(e, &MenuEntry::tapped, this, &MenuPage::tapEntry);
        _entries.append(e);
        col->addWidget(e);
    }
    col->addStretch(1);

    _notice = new NoticeCard(this);
    _notice->hide();
    connect(_notice, &NoticeCard::openRequested, this, [this](const QUrl &url) { _services->openUrl(url); });
    connect(_notice, &NoticeCard::dismissed, this, [this](const QString &id) { _services->dismissNotice(id); });
    col->addWidget(_notice);
    col->addSpacing(8);

    _user = new UserCard(this);
    connect(_user, &UserCard::tapped, this, &MenuPage::tapUserCard);
    col->addWidget(_user);

    _menu->state.notice.watch(this, [this] { refreshNotice(); });
    connect(_services, &HomeServices::statusChanged, this, &MenuPage::refreshNotice);
    connect(_services, &HomeServices::sessionsChanged, this, &MenuPage::refreshTermEntry);
    connect(_services, &HomeServices::userChanged, this, &MenuPage::refreshUser);
    CustomAppTheme::watch(this, [this] { restyle(); });

    // The connections above report later changes, so the present state is applied once by hand.
    refreshNotice();
    refreshTermEntry();
    refreshUser();
    restyle();
}

// Returns null for a key without a row, which callers have to check.
MenuEntry *MenuPage::entry(const QString &key) const {
    for (auto *e : _entries) {
        if (e->key() == key) {
            return e;
        }
    }
    return nullptr;
}

void MenuPage::tapEntry(const QString &key) {
    // The assistant is a panel beside the current page, so the tap flips its visibility and leaves
    // selection and route as they were.
    if (key == QLatin1String("ai")) {
        _ai->state.panelVisible.set(!_ai->state.panelVisible.value());
        return;
    }
    _menu->selectMenu(key);
    _index->navigate(QStringLiteral("/") + key);
    // Opening the terminal also hides the menu through the shared width state.
    if (key == QLatin1String("term")) {
        _index->state.menuWidth.set(IndexState::kMenuHidden);
    }
}

void MenuPage::tapUserCard() {
    // No user name means nobody is logged in, so the card leads to the login page; otherwise it
    // opens the user's details.
    if (!_services->userName()) {
        _menu->selectMenu(QStringLiteral("login"));
        _index->navigate(QStringLiteral("/login"));
    } else {
        _services->openUserInfo();
    }
}

void MenuPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Show events come again whenever the menu is hidden and reshown; the flag limits the fetch to
    // the first one.
    if (!_shown) {
        _shown = true;
        fetchNotice();
    }
}

void MenuPage::fetchNotice() {
    // The page and the services are passed as parameters because a coroutine copies those into its
    // frame, while captures would die with the temporary lambda. The QPointer turns null if the
    // page is destroyed during the wait, so a late answer is dropped.
    startDetached([](QPointer<MenuPage> self, HomeServices *services) -> QCoro::Task<> {
        auto notice = co_await services->latestNotice();
        if (self && notice) {
            self->_menu->state.notice.set(std::move(*notice));
        }
    }(QPointer<MenuPage>(this), _services));
}

void MenuPage::refreshNotice() {
    const auto &notice = _menu->state.notice.value();
    bool show = notice.has_value();
    if (show) {
        const auto read = _services->noticeRead();
        // A notice shows unless its id is the one marked as read: with id "7", a read mark of "7"
        // hides the card, while "6" or no mark shows it.
        show = !read || *read != notice->value(QStringLiteral("id")).toString();
        // The card is refilled only when the content differs, as this method also runs on status
        // changes that leave the notice alone.
        if (_notice->notice() != *notice) {
            _notice->setNotice(*notice);
        }
    }
    _notice->setVisible(show);
}

void MenuPage::refreshTermEntry() {
    if (auto *e = entry(QStringLiteral("term"))) {
        e->setVisible(_services->hasSessions());
    }
}

void MenuPage::refreshUser() { _user->setUserName(_services->userName()); }

void MenuPage::restyle() {
    const AppColorScheme c = CustomAppTheme::currentColors();
    auto *theme = Registry::tryFind<ThemeColorController>();
    // Without a registered theme controller the menu counts as dark and takes the white logo.
    const bool dark = theme ? theme->isDark.value() : true;
    _logo->setPixmap(SvgIcon::pixmap(dark ? QStringLiteral(":/static/img/svg/logo_white.svg")
                                          : QStringLiteral(":/static/img/svg/logo_black.svg"),
                                     32, QColor(), devicePixelRatioF()));
    _title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 20px; font-weight: bold;").arg(CustomAppTheme::css(c.onSurface)));
    _search->setStyleSheet(QStringLiteral("QLineEdit { padding: 8px 10px; }"));
    // Each restyle adds a new action to the field, so the former one must go first or the icons
    // would pile up. On the first run the pointer is null and the delete does nothing.
    delete _searchIcon;
    _searchIcon = _search->addAction(SvgIcon::icon(QStringLiteral(":/static/img/svg/menu_search.svg"), 16, c.hintColor),
                                     QLineEdit::LeadingPosition);
    update();
}

void MenuPage::paintEvent(QPaintEvent *) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPainter p(this);
    p.fillRect(rect(), c.surface);
    QColor line = c.onSurface;
    line.setAlphaF(0.08F);
    p.fillRect(QRect(width() - 1, 0, 1, height()), line);
}

} // namespace tolvex
