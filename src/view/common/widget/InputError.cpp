#include "view/common/widget/InputError.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace tolvex {

void setInputError(QWidget *field, bool error) {
    if (!field || field->property("inputError").toBool() == error) {
        return;
    }
    field->setProperty("inputError", error);
    // A property selector is matched at polish time only.
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
}

} // namespace tolvex
