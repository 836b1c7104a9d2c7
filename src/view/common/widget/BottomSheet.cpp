#include "view/common/widget/BottomSheet.h"

#include "core/common/theme/CustomAppTheme.h"
#include "view/common/widget/TopWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvex {

BottomSheet *BottomSheet::show(QWidget *context, const QStringList &entries, std::function<void(int)> chosen,
                               const Look &look) {
    QWidget *window = context ? context->window() : topWindow();
    auto *sheet = new BottomSheet(window, entries, std::move(chosen), look);
    sheet->QDialog::show();
    return sheet;
}

BottomSheet::BottomSheet(QWidget *window, const QStringList &entries, std::function<void(int)> chosen, const Look &look)
    : QDialog(window, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("bottomSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    const AppColorScheme c = CustomAppTheme::currentColors();
    setStyleSheet(QStringLiteral("QDialog#bottomSheet{background:%1;border-top-left-radius:12px;"
                                 "border-top-right-radius:12px;}"
                                 "QPushButton{border:none;background:transparent;color:%6;padding:12px;font-size:15px;"
                                 "text-align:%3;%4}"
                                 "QPushButton:hover{background:%2;}"
                                 "QWidget#sheetHandle{background:%5;border-radius:2px;}")
                      .arg(CustomAppTheme::css(c.surface),
                           CustomAppTheme::css(CustomAppTheme::adjustLightness(c.surface, c.dark ? 1.3 : 0.92)),
                           look.glyphs.isEmpty() ? QStringLiteral("center") : QStringLiteral("left"),
                           look.glyphs.isEmpty() ? QString() : QStringLiteral("padding-left:52px;"),
                           CustomAppTheme::css(CustomAppTheme::adjustLightness(c.surface, c.dark ? 1.8 : 0.7)),
                           CustomAppTheme::css(c.onSurface)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    int extra = 16;
    if (look.dragHandle) {
        _handle = new QWidget(this);
        _handle->setObjectName(QStringLiteral("sheetHandle"));
        _handle->setAttribute(Qt::WA_StyledBackground);
        _handle->setFixedSize(36, 4);
        layout->addWidget(_handle, 0, Qt::AlignHCenter);
        layout->addSpacing(8);
        extra += 12;
    }
    auto run = std::make_shared<std::function<void(int)>>(std::move(chosen));
    for (int i = 0; i < entries.size(); ++i) {
        auto *b = new QPushButton(entries[i], this);
        b->setObjectName(QStringLiteral("sheetEntry%1").arg(i));
        if (!look.glyphs.isEmpty() || look.forwardArrows) {
            // Symbols drawn over the entry's own button, so a tap anywhere still chooses it.
            auto *row = new QHBoxLayout(b);
            row->setContentsMargins(18, 0, 18, 0);
            const auto addSymbol = [b, row](const QString &text, Qt::Alignment align) {
                auto *symbol = new QLabel(text, b);
                symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
                symbol->setStyleSheet(QStringLiteral("background:transparent;font-size:16px;"));
                row->addWidget(symbol, 0, align);
            };
            if (!look.glyphs.isEmpty()) {
                addSymbol(look.glyphs.value(i), Qt::AlignLeft | Qt::AlignVCenter);
            }
            row->addStretch(1);
            if (look.forwardArrows) {
                addSymbol(QStringLiteral("❯"), Qt::AlignRight | Qt::AlignVCenter);
            }
        }
        layout->addWidget(b);
        _entries << b;
        connect(b, &QPushButton::clicked, this, [this, run, i] {
            close();
            if (*run) {
                (*run)(i);
            }
        });
    }
    const int height = extra + 46 * int(entries.size());
    if (window) {
        const QRect area = window->geometry();
        const int width = look.maxWidth > 0 ? std::min(look.maxWidth, area.width()) : area.width();
        setGeometry(area.left() + (area.width() - width) / 2, area.bottom() - height + 1, width, height);
    } else {
        resize(400, height);
    }
}

QPushButton *BottomSheet::entry(int index) const { return _entries.value(index); }

} // namespace tolvex
