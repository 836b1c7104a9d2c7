#include "view/common/widget/Snackbar.h"

#include "core/common/theme/CustomAppTheme.h"
#include "view/common/widget/TopWindow.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace tolvex {

namespace {
constexpr int kSnackbarHeight = 56;
constexpr int kMaxWidth = 560;
constexpr int kEdgeGap = 24;
} // namespace

Snackbar *Snackbar::show(const QString &title, const QString &text, int displayMs, QWidget *window,
                         const QColor &color, Edge edge) {
    if (!window) {
        window = topWindow();
    }
    if (!window) {
        qDebug().noquote() << "snackbar:" << title << text;
        return nullptr;
    }
    // One at a time: a new bar replaces the one on screen.
    for (auto *old : window->findChildren<Snackbar *>(QString(), Qt::FindDirectChildrenOnly)) {
        old->deleteLater();
        old->hide();
    }
    auto *bar = new Snackbar(window, title, text, color, edge);
    bar->QWidget::show();
    bar->raise();
    QTimer::singleShot(displayMs, bar, &QObject::deleteLater);
    return bar;
}

Snackbar::Snackbar(QWidget *window, QString title, QString text, QColor color, Edge edge)
    : QWidget(window), _title(std::move(title)), _text(std::move(text)), _color(color), _edge(edge) {
    setObjectName(QStringLiteral("snackbar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    window->installEventFilter(this);
    _place();
}

void Snackbar::_place() {
    QWidget *w = parentWidget();
    const int width = std::min(kMaxWidth, std::max(200, w->width() - 48));
    const int y = _edge == Edge::top ? kEdgeGap : w->height() - kSnackbarHeight - kEdgeGap;
    setGeometry((w->width() - width) / 2, y, width, kSnackbarHeight);
}

bool Snackbar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        _place();
    }
    return QWidget::eventFilter(watched, event);
}

void Snackbar::paintEvent(QPaintEvent *) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 8, 8);
    if (_color.isValid()) {
        p.fillPath(path, _color);
    } else {
        p.fillPath(path, c.dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x32, 0x32, 0x32));
    }
    const QColor fg = _color.isValid() || !c.dark ? QColor(Qt::white) : QColor(0x20, 0x20, 0x20);
    p.setPen(fg);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(14);
    p.setFont(f);
    const QRect inner = rect().adjusted(16, 8, -16, -8);
    // Without a title the text is the bar's one line.
    QRect textRect = inner;
    if (!_title.isEmpty()) {
        p.drawText(QRect(inner.left(), inner.top(), inner.width(), inner.height() / 2),
                   Qt::AlignLeft | Qt::AlignVCenter, _title);
        textRect = QRect(inner.left(), inner.center().y(), inner.width(), inner.height() / 2);
    }
    f.setBold(false);
    f.setPixelSize(13);
    p.setFont(f);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(_text, Qt::ElideRight, inner.width()));
}

} // namespace tolvex
