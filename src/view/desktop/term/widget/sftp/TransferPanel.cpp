#include "view/desktop/term/widget/sftp/TransferPanel.h"

#include "session/sftp/FileManager.h"
#include "session/sftp/SftpTransfers.h"
#include "view/common/widget/BlurredImage.h"
#include "view/desktop/term/widget/sftp/TransferRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvex {

TransferPanel::TransferPanel(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *header = new QHBoxLayout;
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("count"));
    header->addWidget(_count, 1);
    auto *clear = new QToolButton(this);
    clear->setObjectName(QStringLiteral("clearFinished"));
    clear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    clear->setToolTip(QStringLiteral("清空已完成的任务"));
    clear->setAutoRaise(true);
    connect(clear, &QToolButton::clicked, this, []() { clearFinishedTransfers(); });
    header->addWidget(clear);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("close"));
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &TransferPanel::closeRequested);
    header->addWidget(close);
    layout->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Rows take the viewport's width (names elide, reasons wrap): never scrolled sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget(scroll);
    _rows = new QVBoxLayout(list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->addStretch(1);
    scroll->setWidget(list);
    // After setWidget, which fills the widget's background: the rows lie on
    // the panel's blurred backdrop too.
    list->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    transferQueue().watch(this, [this]() { rebuild(); });
    rebuild();
}

TransferPanel::~TransferPanel() = default;

void TransferPanel::rebuild() {
    const auto &tasks = transferQueue().items();
    _count->setText(QStringLiteral("当前任务数量: %1").arg(tasks.size()));
    // Rows of tasks still queued are kept (and keep their place); the rest go.
    std::vector<TransferRow *> existing;
    for (int i = 0; i < _rows->count(); ++i) {
        if (auto *row = qobject_cast<TransferRow *>(_rows->itemAt(i)->widget())) {
            existing.push_back(row);
        }
    }
    for (TransferRow *row : existing) {
        _rows->removeWidget(row);
        if (std::find(tasks.begin(), tasks.end(), row->task()) == tasks.end()) {
            row->deleteLater();
            row->hide();
        }
    }
    int at = 0;
    for (const auto &task : tasks) {
        auto it = std::find_if(existing.begin(), existing.end(), [&](TransferRow *r) { return r->task() == task; });
        TransferRow *row = it != existing.end() ? *it : new TransferRow(task, _rows->parentWidget());
        _rows->insertWidget(at++, row);
    }
}

void TransferPanel::_retakeBackdrop() {
    QWidget *page = parentWidget();
    if (!page || !isVisible()) {
        _blurred = QImage();
        return;
    }
    // The page as it lies under the panel without the panel: its own
    // background, then its other children in stacking order; a little beyond
    // the edges so the blur does not fade there.
    const int margin = int(kBlurRadius * 2);
    const QRect under = geometry().adjusted(-margin, -margin, margin, margin).intersected(page->rect());
    const qreal dpr = devicePixelRatioF();
    QPixmap shot(under.size() * dpr);
    shot.setDevicePixelRatio(dpr);
    shot.fill(palette().color(QPalette::Window));
    {
        QPainter p(&shot);
        page->render(&p, QPoint(), QRegion(under), QWidget::DrawWindowBackground);
        for (QObject *o : page->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && w != this && !w->isWindow() && w->isVisible() && w->geometry().intersects(under)) {
                w->render(&p, w->pos() - under.topLeft(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            }
        }
    }
    const QImage blurred = blurredImage(shot, kBlurRadius);
    // Cut to the panel's own rectangle.
    const QPoint offset = pos() - under.topLeft();
    _blurred = blurred.copy(QRect(offset * dpr, size() * dpr));
    _blurred.setDevicePixelRatio(dpr);
}

void TransferPanel::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    _retakeBackdrop();
}

void TransferPanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _retakeBackdrop();
}

void TransferPanel::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _retakeBackdrop();
}

void TransferPanel::paintEvent(QPaintEvent *) {
    // Curved top corners over the blurred page and a translucent wash of the page colour.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    QColor wash = palette().color(QPalette::Window);
    wash = dark ? wash.lighter(150) : wash.darker(143); // lightness × 1.5 or × 0.7
    wash.setAlphaF(dark ? 0.8 : 0.2);
    const QRectF r = rect();
    const qreal radius = 12;
    QPainterPath path;
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    if (!_blurred.isNull()) {
        p.save();
        p.setClipPath(path);
        p.drawImage(QPointF(0, 0), _blurred);
        p.restore();
    }
    p.fillPath(path, wash);
}

} // namespace tolvex
