/*
 * Combines a line edit, an optional widget beside it and a message label below into one form row.
 * The label is the only store of the error state: setError writes it and error reads it back.
 */
#include "view/desktop/login/FormField.h"

#include "core/common/theme/CustomAppTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tolvex {

FormField::FormField(const QString &hint, bool masked, QWidget *trailing, QWidget *parent)
    : QWidget(parent), _edit(new QLineEdit(this)), _error(new QLabel(this)) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    _edit->setPlaceholderText(hint);
    _edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    _edit->setMinimumHeight(44);
    _edit->setStyleSheet(
        QStringLiteral("QLineEdit{background:%1;border:none;border-radius:10px;padding:0 12px;"
                       "font-size:14px;}")
            .arg(CustomAppTheme::css(CustomAppTheme::adjustLightness(c.surface, c.dark ? 1.4 : 0.94))));
    _error->setObjectName(QStringLiteral("fieldError"));
    _error->setStyleSheet(
        QStringLiteral("color:%1;font-size:12px;padding-left:12px;").arg(CustomAppTheme::css(c.error)));
    // A hidden widget takes no room in a layout, so the field stays compact until a message
    // appears and then grows by the label's height.
    _error->hide();

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(_edit, 1);
    if (trailing) {
        // The field takes ownership of the given widget and gives it the same minimum height as
        // the edit, so the two line up.
        trailing->setParent(this);
        trailing->setMinimumHeight(44);
        row->addWidget(trailing);
    }
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addLayout(row);
    col->addWidget(_error);
}

QString FormField::text() const { return _edit->text(); }

void FormField::setText(const QString &text) { _edit->setText(text); }

void FormField::setError(const QString &message) {
    _error->setText(message);
    // Visibility follows the text, so an empty message hides the label as well as clearing it.
    _error->setVisible(!message.isEmpty());
}

QString FormField::error() const { return _error->text(); }

} // namespace tolvex
