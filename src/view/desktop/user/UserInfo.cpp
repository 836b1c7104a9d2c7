#include "view/desktop/user/UserInfo.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/Task.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "core/logic/stores/user/AccountFacts.h"
#include "core/logic/stores/user/UserServiceLogic.h"
#include "view/common/SvgIcon.h"
#include "view/common/widget/NewDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tolvex {

namespace {

constexpr int kHeaderHeight = 220;

QLabel *oneLine(const QString &text, const QString &css) {
    auto *label = new QLabel;
    label->setStyleSheet(css);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("fullText", text);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, UserInfo::kWidth - 40));
    return label;
}

} // namespace

QDialog *UserInfo::open() {
    return showNewDialog(
        true,
        [] {
            // The card is narrower than its panel: centred in it.
            auto *holder = new QWidget;
            auto *row = new QHBoxLayout(holder);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(new UserInfo, 0, Qt::AlignHCenter);
            return holder;
        },
        400, 650, 0);
}

UserInfo::UserInfo(Clock now, QWidget *parent)
    : QWidget(parent), _users(Registry::put<UserServiceLogic>()), _state(_users->state) {
    setObjectName(QStringLiteral("UserInfo"));
    setFixedSize(kWidth, kHeight);
    const AppColorScheme c = CustomAppTheme::currentColors();
    const std::shared_ptr<UserModel> user = _state->user();
    startDetached(_users->fetchUser());

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 24, 20, 20);
    col->setSpacing(8);

    auto *logo = new QLabel;
    logo->setFixedSize(80, 80);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("background:%1;border-radius:40px;").arg(CustomAppTheme::css(c.surface)));
    logo->setPixmap(SvgIcon::pixmap(c.dark ? QStringLiteral(":/static/img/svg/logo_white.svg")
                                           : QStringLiteral(":/static/img/svg/logo_black.svg"),
                                    52));
    col->addWidget(logo, 0, Qt::AlignHCenter);

    const QString name = user && user->name && !user->name->isEmpty() ? *user->name : QStringLiteral("未设置用户名");
    const QString email = user && user->email && !user->email->isEmpty() ? *user->email : QStringLiteral("未设置邮箱");
    _name = oneLine(name, QStringLiteral("font-size:18pt;font-weight:bold;"));
    _name->setObjectName(QStringLiteral("userName"));
    _email = oneLine(email, QStringLiteral("font-size:14pt;"));
    _email->setObjectName(QStringLiteral("userEmail"));
    col->addWidget(_name);
    col->addWidget(_email);
    col->addSpacing(kHeaderHeight - 24 - 80 - 2 * 8 - _name->sizeHint().height() - _email->sizeHint().height());

    auto *title = new QLabel(QStringLiteral("账户信息"));
    title->setObjectName(QStringLiteral("sectionTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:15px;"));
    auto *titleRow = new QHBoxLayout;
    auto *titleIcon = new QLabel;
    titleIcon->setPixmap(style()->standardIcon(QStyle::SP_DirHomeIcon).pixmap(18, 18));
    titleRow->addWidget(titleIcon);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    col->addLayout(titleRow);

    const QString muted = QStringLiteral("color:%1;").arg(CustomAppTheme::css(c.hintColor));
    const auto row = [&](const QString &label, const QString &value, const QString &objectName) {
        auto *line = new QHBoxLayout;
        auto *key = new QLabel(label);
        key->setFixedWidth(80);
        key->setStyleSheet(muted);
        auto *shown = new QLabel(value);
        shown->setObjectName(objectName);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(key);
        line->addWidget(shown, 1);
        col->addLayout(line);
        return shown;
    };
    const std::optional<QString> createAt = user ? user->createAt : std::nullopt;
    _id = row(QStringLiteral("用户ID"), AccountFacts::maskedId(user ? user->id : std::nullopt),
              QStringLiteral("idValue"));
    _created = row(QStringLiteral("注册时间"), createAt && !createAt->isEmpty() ? *createAt : QStringLiteral("--"),
                   QStringLiteral("createdValue"));
    _days = row(QStringLiteral("陪伴天数"),
                QString::number(AccountFacts::daysSince(createAt, now())) + QStringLiteral(" 天"),
                QStringLiteral("daysValue"));
    col->addStretch(1);

    _logout = new QPushButton(QStringLiteral("退出登录"));
    _logout->setObjectName(QStringLiteral("logout"));
    _logout->setFixedHeight(44);
    _logout->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;border:1px solid %1;border-radius:10px;background:transparent;}")
            .arg(CustomAppTheme::css(c.error)));
    connect(_logout, &QPushButton::clicked, this, &UserInfo::_logOut);
    col->addWidget(_logout);
}

void UserInfo::paintEvent(QPaintEvent *) {
    // The tinted header with rounded top corners.
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    constexpr qreal r = 16;
    const QRectF header(0, 0, width(), kHeaderHeight);
    path.moveTo(0, header.bottom());
    path.lineTo(0, r);
    path.quadTo(0, 0, r, 0);
    path.lineTo(header.right() - r, 0);
    path.quadTo(header.right(), 0, header.right(), r);
    path.lineTo(header.right(), header.bottom());
    path.closeSubpath();
    QColor tint = c.primary;
    tint.setAlphaF(0.18f);
    p.fillPath(path, tint);
}

void UserInfo::_logOut() {
    _logout->setEnabled(false);
    startDetached(
        [](QPointer<UserInfo> self, UserServiceLogic *users, std::shared_ptr<UserModel> user) -> QCoro::Task<> {
            QPointer<UserServiceLogic> store(users);
            co_await users->deleteUser(std::move(user));
            if (self) {
                self->window()->close();
            }
            if (!store) {
                co_return;
            }
            if (auto *menu = Registry::tryFind<MenuLogic>()) {
                menu->selectMenu(QStringLiteral("login"));
            }
            if (auto *index = Registry::tryFind<IndexLogic>()) {
                index->navigate(QStringLiteral("/login"));
            }
        }(QPointer<UserInfo>(this), _users, _state->user()));
}

} // namespace tolvex
