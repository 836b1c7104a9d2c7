#include "view/desktop/command_market/CommandMarketCard.h"

#include "core/common/theme/CustomAppTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvex {

namespace {
QString filledButton(const char *background) {
    return QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 6px;"
                          " padding: 4px 14px; }")
        .arg(QLatin1String(background));
}
} // namespace

CommandMarketCard::CommandMarketCard(CommandMarketModel record, QWidget *parent)
    : QFrame(parent), _record(std::move(record)) {
    setObjectName(QStringLiteral("CommandMarketCard"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);

    auto *top = new QHBoxLayout;
    _title = new QLabel(_record.title, this);
    _title->setObjectName(QStringLiteral("cardTitle"));
    _title->setStyleSheet(QStringLiteral("font-weight:700;font-size:15px;"));
    top->addWidget(_title, 1);
    if (_record.myself) {
        _remove = new QPushButton(QStringLiteral("删除"), this);
        _remove->setObjectName(QStringLiteral("removeButton"));
        _remove->setStyleSheet(filledButton("#E53935"));
        connect(_remove, &QPushButton::clicked, this, [this] { emit removeRequested(_record); });
        top->addWidget(_remove);
    }
    column->addLayout(top);

    auto *remark = new QLabel(_record.remark, this);
    remark->setWordWrap(true);
    remark->setObjectName(QStringLiteral("cardRemark"));
    column->addWidget(remark);

    auto *bottom = new QHBoxLayout;
    _stats = new QLabel(this);
    _stats->setObjectName(QStringLiteral("cardStats"));
    const QString gap(4, QChar(0x3000));
    _stats->setText(QStringLiteral("下载次数: ") + QString::number(_record.useNum) + gap + QStringLiteral("作者: ") +
                    _record.userName + gap + QStringLiteral("更新时间: ") + _record.updateTime);
    bottom->addWidget(_stats, 1);
    _download = new QPushButton(_record.use ? QStringLiteral("已下载") : QStringLiteral("下载"), this);
    _download->setObjectName(QStringLiteral("downloadButton"));
    _download->setStyleSheet(filledButton(_record.use ? "#9E9E9E" : "#43A047"));
    connect(_download, &QPushButton::clicked, this, [this] {
        if (!_record.use) {
            emit downloadRequested(_record);
        }
    });
    bottom->addWidget(_download);
    column->addLayout(bottom);
}

void CommandMarketCard::setHovered(bool hovered) {
    if (_hovered != hovered) {
        _hovered = hovered;
        update();
    }
}

void CommandMarketCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit previewRequested(_record);
    }
    QFrame::mouseReleaseEvent(event);
}

void CommandMarketCard::enterEvent(QEnterEvent *event) {
    emit hoverChanged(_record, true);
    QFrame::enterEvent(event);
}

void CommandMarketCard::leaveEvent(QEvent *event) {
    emit hoverChanged(_record, false);
    QFrame::leaveEvent(event);
}

void CommandMarketCard::paintEvent(QPaintEvent *) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QColor fill = c.onSurface;
    fill.setAlphaF(_hovered ? 0.12F : 0.05F);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 10, 10);
}

} // namespace tolvex
