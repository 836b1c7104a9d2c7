/*
 * Covers the host widget with a dimmed layer and asks one yes-or-no question in a centred panel.
 * The buttons, the keyboard and presses outside the panel all lead to finish(), which lets just
 * the first answer through, emits it and closes the overlay. An event filter on the host keeps the
 * layer as large as the host while it is open.
 */
#include "view/desktop/home/ConfirmOverlay.h"

#include "core/common/theme/CustomAppTheme.h"
#include "view/common/widget/BlurPanelDialog.h"
#include "view/common/widget/OverlayWatch.h"
#include "view/desktop/home/ScopeStack.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvex {

ConfirmOverlay::ConfirmOverlay(const QString &title, const QString &cancelText, const QString &okText, QWidget *host)
    : QWidget(host) {
    setObjectName(QStringLiteral("confirmOverlay"));
    _scope = ScopeStack::pushDialog();
    // close() in finish() thereby deletes the overlay, so callers should hold it through a guarded
    // pointer, as CloseFlow does.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    OverlayWatch::track(this);

    const AppColorScheme c = CustomAppTheme::currentColors();
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("confirmPanel"));
    _panel->setFixedSize(380, 132);
    auto *col = new QVBoxLayout(_panel);
    col->setContentsMargins(24, 24, 24, 20);
    _title = new QLabel(title, _panel);
    _title->setObjectName(QStringLiteral("confirmTitle"));
    _title->setWordWrap(true);
    _title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(CustomAppTheme::css(c.onSurface)));
    col->addWidget(_title);
    col->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    _cancel = new QPushButton(cancelText, _panel);
    _cancel->setObjectName(QStringLiteral("confirmCancel"));
    _cancel->setFlat(true);
    _ok = new QPushButton(okText, _panel);
    _ok->setObjectName(QStringLiteral("confirmOk"));
    _ok->setDefault(true);
    row->addWidget(_cancel);
    row->addWidget(_ok);
    col->addLayout(row);
    connect(_cancel, &QPushButton::clicked, this, [this] { finish(false); });
    connect(_ok, &QPushButton::clicked, this, [this] { finish(true); });

    // The overlay is not in a layout, so it follows the host's size through this filter.
    host->installEventFilter(this);
    setGeometry(host->rect());
    layoutPanel();
    show();
    raise();
    // Keys reach keyPressEvent only while the overlay has the focus, so it is taken after show().
    setFocus();
}

// Covers an overlay destroyed without an answer, for instance together with its host; after
// finish() the same id is passed a second time.
ConfirmOverlay::~ConfirmOverlay() { ScopeStack::disposeDialog(_scope); }

QString ConfirmOverlay::title() const { return _title->text(); }

QRect ConfirmOverlay::panelRect() const { return _panel->geometry(); }

// The order matters: the overlay is hidden and its scope given up before answered is emitted, so
// receivers run without the dialog's scope. _done is set first, so a second click or key press
// cannot emit another answer.
void ConfirmOverlay::finish(bool accepted) {
    if (_done) {
        return;
    }
    _done = true;
    hide();
    ScopeStack::disposeDialog(_scope);
    emit answered(accepted);
    close();
}

// In a host of 1000 by 700 the panel of 380 by 132 lands at (310, 284).
void ConfirmOverlay::layoutPanel() { _panel->move((width() - _panel->width()) / 2, (height() - _panel->height()) / 2); }

bool ConfirmOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void ConfirmOverlay::paintEvent(QPaintEvent *) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgba(BlurPanelDialog::kDim));
    QPainterPath path;
    path.addRoundedRect(QRectF(_panel->geometry()), 16, 16);
    QColor bg = c.dark ? CustomAppTheme::adjustLightness(c.scaffoldBackground, 1.5) : c.scaffoldBackground;
    // The panel is painted opaque even if the theme colour is translucent, or the dimming would
    // show through.
    bg.setAlpha(255);
    p.fillPath(path, bg);
}

// Presses on the panel itself are swallowed without an answer, so they do not reach the page
// below.
void ConfirmOverlay::mousePressEvent(QMouseEvent *event) {
    if (!_panel->geometry().contains(event->position().toPoint())) {
        finish(false);
    }
}

void ConfirmOverlay::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        finish(false);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        finish(true);
    } else {
        QWidget::keyPressEvent(event);
    }
}

} // namespace tolvex
