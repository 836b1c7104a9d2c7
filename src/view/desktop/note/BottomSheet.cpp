/*
 * Opens a popup list along the lower edge of a window and runs a callback with the index of the
 * clicked entry. show() creates the sheet on the heap, and the sheet deletes itself on closing, so
 * callers must not keep the returned pointer beyond that.
 */
#include "view/desktop/note/BottomSheet.h"

#include "core/common/theme/CustomAppTheme.h"
#include "view/common/widget/TopWindow.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace tolvex {

BottomSheet *BottomSheet::show(QWidget *context, const QStringList &entries, std::function<void(int)> chosen) {
    QWidget *window = context ? context->window() : topWindow();
    auto *sheet = new BottomSheet(window, entries, std::move(chosen));
    // Qualified because the static show() of this class hides the inherited one.
    sheet->QDialog::show();
    return sheet;
}

BottomSheet::BottomSheet(QWidget *window, const QStringList &entries, std::function<void(int)> chosen)
    : QDialog(window, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("bottomSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    const AppColorScheme c = CustomAppTheme::currentColors();
    setStyleSheet(QStringLiteral("QDialog#bottomSheet{background:%1;border-top-left-radius:12px;"
                                 "border-top-right-radius:12px;}"
                                 "QPushButton{border:none;padding:12px;font-size:15px;text-align:center;}"
                                 "QPushButton:hover{background:%2;}")
                      .arg(CustomAppTheme::css(c.surface),
                           CustomAppTheme::css(CustomAppTheme::adjustLightness(c.surface, c.dark ? 1.3 : 0.92))));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    // One shared callable serves every button, instead of a copy of its state for each.
    auto run = std::make_shared<std::function<void(int)>>(std::move(chosen));
    for (int i = 0; i < entries.size(); ++i) {
        auto *b = new QPushButton(entries[i], this);
        b->setObjectName(QStringLiteral("sheetEntry%1").arg(i));
        layout->addWidget(b);
        _entries << b;
        connect(b, &QPushButton::clicked, this, [this, run, i] {
            // Deletion on close is deferred to the event loop, so this handler and its captures
            // outlive the call.
            close();
            if (*run) {
                (*run)(i);
            }
        });
    }
    // Margins of 8 + 8 plus 46 per entry; three entries give 154.
    const int height = 16 + 46 * int(entries.size());
    if (window) {
        const QRect area = window->geometry();
        // QRect::bottom() is the last row inside, hence the + 1: for a window from 0 to 599, a
        // height of 154 starts at 446.
        setGeometry(area.left(), area.bottom() - height + 1, area.width(), height);
    } else {
        resize(400, height);
    }
}

// value() gives null for an index out of range.
QPushButton *BottomSheet::entry(int index) const { return _entries.value(index); }

} // namespace tolvex
