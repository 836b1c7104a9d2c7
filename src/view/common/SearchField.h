#pragma once

#include <QColor>

class QAction;
class QLineEdit;

namespace tolvex {

// The magnifier in front of a search field and the clear button at its end,
// drawn (termIcon) rather than taken from the style: the style's standard
// icons look the desktop's icon theme up and load every image plugin the
// first time, which the start-up pays before its window shows. UI thread.
class SearchField {
public:
    static QAction *addSearchIcon(QLineEdit *edit, const QColor &color);

    // Shown while the field holds text; clears it as the user would, so
    // textEdited and textChanged both report the empty text.
    static QAction *addClearButton(QLineEdit *edit, const QColor &color);
};

} // namespace tolvex
