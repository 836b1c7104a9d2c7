#include "view/desktop/term/ShortcutOverlay.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/ColorUtil.h"
#include "session/termpage/TermLogic.h"
#include "view/common/widget/OverlayWatch.h"
#include "view/common/widget/TopWindow.h"
#include "view/desktop/term/ShortcutWidget.h"
#include "view/common/TermIcons.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

namespace tolvex {

namespace {
constexpr int kWidth = 800;
constexpr int kCloseSize = 32;
constexpr int kPad = 16;

QHash<const TermLogic *, QPointer<ShortcutOverlay>> &shortcutOverlays() {
    static QHash<const TermLogic *, QPointer<ShortcutOverlay>> shown;
    return shown;
}

} // namespace

ShortcutOverlay *ShortcutOverlay::entry(const TermLogic &logic) { return shortcutOverlays().value(&logic); }

void ShortcutOverlay::show(TermLogic &logic) {
    TermState &st = logic.state;
    ShortcutOverlay *overlay = entry(logic);
    if (!overlay) {
        QWidget *window = topWindow();
        if (!window) {
            return;
        }
        if (!shortcutOverlays().contains(&logic)) {
            // A later controller may reuse the address: it starts without an overlay.
            QObject::connect(&logic, &QObject::destroyed, [key = &logic] { shortcutOverlays().remove(key); });
        }
        overlay = new ShortcutOverlay(&logic, window);
        shortcutOverlays().insert(&logic, overlay);
        overlay->rebuild();
        overlay->raise();
    } else if (st.shortcutOverlayHeight() > 0) {
        overlay->rebuild();
        return;
    } else {
        QWidget *window = overlay->parentWidget();
        st.shortcutOverlayHeight.set(kHeightFactor * window->height());
        overlay->raise();
        overlay->rebuild();
    }
    QWidget *had = QApplication::focusWidget();
    if (had && had != overlay && !overlay->isAncestorOf(had)) {
        overlay->_keysOwner = had;
    }
    overlay->setFocus(Qt::OtherFocusReason);
}

void ShortcutOverlay::hideCard() {
    _logic->state.shortcutOverlayHeight.set(0);
    rebuild();
    if (_keysOwner) {
        _keysOwner->setFocus(Qt::OtherFocusReason);
    }
}

void ShortcutOverlay::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hideCard();
        return;
    }
    // Not modal: what is typed while the card has the focus goes on to the
    // page, which keeps the focus from then on.
    if (_keysOwner && _keysOwner->isVisible()) {
        _keysOwner->setFocus(Qt::OtherFocusReason);
        QKeyEvent again(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                        event->nativeVirtualKey(), event->nativeModifiers(), event->text(), event->isAutoRepeat(),
                        event->count());
        QCoreApplication::sendEvent(_keysOwner, &again);
        return;
    }
    QWidget::keyPressEvent(event);
}

ShortcutOverlay::ShortcutOverlay(TermLogic *logic, QWidget *window) : QWidget(window), _logic(logic) {
    setObjectName(QStringLiteral("shortcutOverlay"));
    setFocusPolicy(Qt::ClickFocus);
    // Not modal: the page keeps working under it, and gets the keys back when it closes.
    OverlayWatch::track(this, false);
    _close = new QToolButton(this);
    _close->setObjectName(QStringLiteral("overlayClose"));
    _close->setAutoRaise(true);
    _close->setFixedSize(kCloseSize, kCloseSize);
    _close->setIconSize(QSize(20, 20));
    _close->setIcon(termIcon(TermIconKind::close, CustomAppTheme::currentColors().iconColor));
    _close->setFocusPolicy(Qt::NoFocus);
    connect(_close, &QToolButton::clicked, this, &ShortcutOverlay::hideCard);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("overlayScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("#overlayScroll, #overlayScroll > QWidget, #ShortcutWidget, "
                                         "#shortcutCell, QLabel{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    _editor = new ShortcutWidget(logic);
    scroll->setWidget(_editor);
    window->installEventFilter(this);
}

void ShortcutOverlay::rebuild() {
    QWidget *window = parentWidget();
    const double h = _logic->state.shortcutOverlayHeight();
    const int W = window->width();
    const int H = window->height();
    const int bottom = qRound((H - kHeightFactor * H) / 2);
    setGeometry((W - kWidth) / 2, H - bottom - qRound(h), kWidth, qRound(h));
    _close->move(kWidth - kCloseSize - 8, 8);
    if (auto *scroll = findChild<QScrollArea *>(QStringLiteral("overlayScroll"))) {
        // The editor is 800 wide like the card; the scroll area spans it.
        scroll->setGeometry(0, kCloseSize + kPad, kWidth, std::max(0, qRound(h) - kCloseSize - 2 * kPad));
    }
    _editor->rebuild();
    setVisible(h > 0);
    update();
}

bool ShortcutOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        rebuild();
    }
    return QWidget::eventFilter(watched, event);
}

void ShortcutOverlay::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    rebuild();
}

void ShortcutOverlay::mousePressEvent(QMouseEvent *) { setFocus(Qt::MouseFocusReason); }

void ShortcutOverlay::paintEvent(QPaintEvent *) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Opaque: it floats over live output, which must not show through the bindings.
    QColor bg = adjustColorBrightness(c.scaffoldBackground, c.dark ? 1.5 : 0.95);
    bg.setAlphaF(1.0F);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(path, bg);
    QColor edge = c.onSurface;
    edge.setAlphaF(0.1F);
    p.setPen(edge);
    p.drawPath(path);
}

} // namespace tolvex
