#include "view/desktop/term/widget/TransitionPlaceholder.h"

#include "core/i18n/Messages.h"
#include "view/common/TermViewIcons.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvex {

TransitionPlaceholder::TransitionPlaceholder(QWidget *parent) : QWidget(parent) {
    auto *col = new QVBoxLayout(this);
    col->addStretch();
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("placeholderIcon"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(termViewIcon(QStringLiteral("terminal"), 32, QColor(0x88, 0x88, 0x88), devicePixelRatioF()));
    auto *label = new QLabel(Messages::tr(QStringLiteral("终端区")), this);
    label->setObjectName(QStringLiteral("placeholderText"));
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    col->addWidget(icon);
    col->addWidget(label);
    col->addStretch();
    hide();
}

} // namespace tolvex
