/*
 * Builds the shared frame of the account forms and the checks they run before submitting. The
 * constructor leaves one vertical column holding the headline, and a derived form then appends its
 * fields and buttons, so the order of those calls is the order on screen. The checks write their
 * messages into the fields and also return the verdict, which lets a form combine several of them.
 */
#include "view/desktop/login/AccountForm.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/logic/pages/login/LoginLogic.h"
#include "view/desktop/login/FormField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tolvex {

namespace {
constexpr const char *kMismatch = "两次密码不一致，请确认密码";
}

AccountForm::AccountForm(QWidget *parent) : QWidget(parent), _logic(Registry::put<LoginLogic>()) {
    // The holder has the fixed width and owns the column; the stretches added around it below keep
    // it centred both ways as the window grows.
    auto *holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("accountColumn"));
    holder->setFixedWidth(kColumnWidth);
    _column = new QVBoxLayout(holder);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);

    auto *headline = new QLabel(QStringLiteral("Tolvex-Pro"), holder);
    headline->setObjectName(QStringLiteral("headline"));
    headline->setAlignment(Qt::AlignCenter);
    headline->setStyleSheet(QStringLiteral("font-size:36px;font-weight:bold;padding-bottom:16px;"));
    _column->addWidget(headline);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(holder);
    row->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
}

bool AccountForm::checkFilled(FormField *field, const QString &emptyMessage) {
    // Text is not trimmed, so a single space counts as filled. A passing check also clears the
    // message left by an earlier press.
    const bool filled = !field->text().isEmpty();
    field->setError(filled ? QString() : emptyMessage);
    return filled;
}

// With "abc" and an empty confirmation, the first field shows the mismatch and the second asks for
// the confirmation. With both empty, each shows its own empty message and no comparison is made.
bool AccountForm::checkPasswords(FormField *password, FormField *confirmation) {
    // Each field runs its own checks: empty first, then the comparison.
    const auto message = [](const QString &own, const QString &other, const char *empty) {
        if (own.isEmpty()) {
            return QString::fromUtf8(empty);
        }
        return own != other ? QString::fromUtf8(kMismatch) : QString();
    };
    password->setError(message(password->text(), confirmation->text(), "请输入密码"));
    confirmation->setError(message(confirmation->text(), password->text(), "请输入确认密码"));
    // The verdict is read back from the fields, so it cannot disagree with what the user sees.
    return password->error().isEmpty() && confirmation->error().isEmpty();
}

FormField *AccountForm::addField(const QString &hint, bool masked, QWidget *trailing) {
    // Created without a parent: adding it to the column makes the holder its parent, and that ties
    // its lifetime to the form.
    auto *field = new FormField(hint, masked, trailing);
    _column->addWidget(field);
    return field;
}

QPushButton *AccountForm::addMainButton(const QString &text) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    auto *button = new QPushButton(text);
    button->setObjectName(QStringLiteral("mainButton"));
    button->setToolTip(text);
    button->setFixedHeight(50);
    button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:10px;"
                                         "font-size:16px;}")
                              .arg(CustomAppTheme::css(c.primary), CustomAppTheme::css(c.onPrimary)));
    _column->addWidget(button);
    return button;
}

QPushButton *AccountForm::addBackButton() {
    auto *button = new QPushButton(QStringLiteral("登录"));
    button->setObjectName(QStringLiteral("backButton"));
    button->setFlat(true);
    button->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    connect(button, &QPushButton::clicked, this, &AccountForm::backRequested);
    _column->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}

} // namespace tolvex
