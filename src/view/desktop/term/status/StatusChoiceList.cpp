#include "view/desktop/term/status/StatusChoiceList.h"

#include "view/common/widget/NewDialog.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvex {

StatusChoiceList::StatusChoiceList(const QString &title, std::vector<Option> options, QWidget *parent)
    : QWidget(parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("StatusChoiceList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    if (!title.isEmpty()) {
        auto *heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("choiceTitle"));
        QFont f = heading->font();
        f.setBold(true);
        f.setPixelSize(16);
        heading->setFont(f);
        column->addWidget(heading);
        column->addSpacing(6);
    }
    for (std::size_t i = 0; i < _options.size(); ++i) {
        auto *button = new QPushButton(_options[i].icon, _options[i].text, this);
        button->setFlat(true);
        button->setMinimumHeight(40);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 12px; }"));
        connect(button, &QPushButton::clicked, this, [this, i] {
            // The choice runs after the dialog is gone: it may open another one.
            auto chosen = _options[i].chosen;
            for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
                if (auto *dialog = qobject_cast<QDialog *>(w)) {
                    dialog->accept();
                    break;
                }
            }
            if (chosen) {
                chosen();
            }
        });
        column->addWidget(button);
        _buttons.push_back(button);
    }
    column->addStretch(1);
}

QDialog *StatusChoiceList::show(const QString &title, std::vector<Option> options) {
    auto *content = new StatusChoiceList(title, std::move(options));
    const int height = content->sizeHint().height();
    return showNewDialog(false, content, kWidth, height + 32);
}

} // namespace tolvex
