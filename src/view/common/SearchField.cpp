#include "view/common/SearchField.h"

#include "view/common/TermIcons.h"

#include <QAction>
#include <QLineEdit>

namespace tolvex {

QAction *SearchField::addSearchIcon(QLineEdit *edit, const QColor &color) {
    return edit->addAction(termIcon(TermIconKind::search, color, 16), QLineEdit::LeadingPosition);
}

QAction *SearchField::addClearButton(QLineEdit *edit, const QColor &color) {
    QAction *clear = edit->addAction(termIcon(TermIconKind::close, color, 16), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("clearSearch"));
    clear->setToolTip(QStringLiteral("清除"));
    clear->setVisible(!edit->text().isEmpty());
    QObject::connect(edit, &QLineEdit::textChanged, clear, [clear](const QString &text) {
        clear->setVisible(!text.isEmpty());
    });
    QObject::connect(clear, &QAction::triggered, edit, [edit] {
        if (edit->text().isEmpty()) {
            return;
        }
        edit->clear();
        emit edit->textEdited(QString());
    });
    return clear;
}

} // namespace tolvex
