#include "view/desktop/term/command/CommandEmptyState.h"

#include "core/common/theme/CustomAppTheme.h"
#include "view/common/SvgIcon.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvex {

namespace {
constexpr int kPictureSize = 200;
constexpr double kTopMarginShare = 0.04;
} // namespace

CommandEmptyState::CommandEmptyState(const QString &text, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("commandEmptyState"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _spacer = new QWidget(this);
    _spacer->setFixedHeight(0);
    column->addWidget(_spacer);
    SvgIcon::ensureResources();
    auto *picture = new QLabel(this);
    QColor tint = CustomAppTheme::currentColors().hintColor;
    picture->setPixmap(
        SvgIcon::pixmap(QStringLiteral(":/static/img/svg/termview_code.svg"), kPictureSize, tint, devicePixelRatioF()));
    picture->setFixedSize(kPictureSize, kPictureSize);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    auto *line = new QLabel(text, this);
    line->setObjectName(QStringLiteral("emptyText"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    column->addWidget(line);
    column->addStretch(1);
}

void CommandEmptyState::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _spacer->setFixedHeight(qRound(window()->width() * kTopMarginShare));
}

} // namespace tolvex
