/*
 * Stacks the layers of the home window and handles what a frameless window has to do for itself:
 * moving, resizing and holding back the close. The constructor registers the controllers, creates
 * the layers and installs an application-wide event filter, which watches window state changes and
 * recognises drags in the top strip. Geometry is set in layoutLayers(), which runs at
 * construction, on resize and on state changes. The first show hooks the close flow into
 * MainWindow, and the destructor unhooks it.
 */
#include "view/desktop/home/HomePage.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/ErrorLog.h"
#include "core/logic/pages/ai/AiLogic.h"
#include "core/logic/pages/home/HomeLogic.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "view/desktop/home/AssistantPanel.h"
#include "view/desktop/home/CaptionButtons.h"
#include "view/desktop/home/CloseFlow.h"
#include "view/desktop/home/HomeServices.h"
#include "view/desktop/home/MainWindow.h"
#include "view/desktop/home/ResizeGrip.h"
#include "view/desktop/index/IndexPage.h"

#include <QApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace tolvex {

HomePage::HomePage(RoutePages pages, QWidget *parent, std::function<QWidget *()> assistantContent) : QWidget(parent) {
    setObjectName(QStringLiteral("HomePage"));
    Registry::put<HomeLogic>();
    _ai = Registry::put<AiLogic>();
    _services = &HomeServices::current();
    // Registered by the start-up; kept when present.
    Registry::put<MenuLogic>();
    Registry::put<IndexLogic>();

    // Bottom to top: main page, resize border, assistant panel, caption buttons.
    _index = new IndexPage(std::move(pages), this);
    // Sibling widgets stack in order of creation, so moving these blocks would change which layer
    // receives the mouse. The four corners come after the edges and thus win where they overlap.
    for (Qt::Edges e : {Qt::Edges(Qt::TopEdge), Qt::Edges(Qt::BottomEdge), Qt::Edges(Qt::LeftEdge),
                        Qt::Edges(Qt::RightEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                        Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge}) {
        _grips.push_back(new ResizeGrip(e, this));
    }
    _assistant = new AssistantPanel(this, std::move(assistantContent));
    _caption = new CaptionButtons(this);
    _closeFlow = new CloseFlow(this, _services);

    backGroundImg().watch(this, [this] { loadBackground(); });
    CustomAppTheme::watch(this, [this] { update(); });
    loadBackground();
    // The drag strip sees presses anywhere in the window without taking them.
    qApp->installEventFilter(this);
    layoutLayers();
}

// The interceptor captures this page and must not outlive it. If the MainWindow itself is being
// destroyed, the cast already yields null and nothing is left to reset.
HomePage::~HomePage() {
    if (auto *w = qobject_cast<MainWindow *>(window())) {
        w->setCloseInterceptor(nullptr);
    }
}

void HomePage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Hooked up at the first show rather than in the constructor, because window() is the real top
    // level only after the page has been placed in it.
    if (!_shown) {
        _shown = true;
        holdBackClose();
        update();
    }
}

void HomePage::holdBackClose() {
    if (auto *w = qobject_cast<MainWindow *>(window())) {
        w->setCloseInterceptor([this] { _closeFlow->request(); });
    }
}

// The strip covers y from 0 to 53 over the full width, minus the caption buttons, the visible
// assistant panel and the visible grips, which handle their own presses.
bool HomePage::inDragStrip(const QPoint &pos) const {
    if (pos.y() < 0 || pos.y() >= kDragStripHeight || pos.x() < 0 || pos.x() >= width()) {
        return false;
    }
    if (_caption->geometry().contains(pos)) {
        return false;
    }
    if (_assistant->isVisible() && _assistant->geometry().contains(pos)) {
        return false;
    }
    for (auto *g : _grips) {
        if (g->isVisible() && g->geometry().contains(pos)) {
            return false;
        }
    }
    return true;
}

bool HomePage::eventFilter(QObject *watched, QEvent *event) {
    const auto type = event->type();
    if (watched == window() && (type == QEvent::ActivationChange || type == QEvent::WindowStateChange)) {
        if (type == QEvent::WindowStateChange) {
            // A state change may come from the system instead of the maximise button, so the glyph
            // and the grips are brought up to date here.
            _caption->refresh();
            layoutLayers();
        }
        update();
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return false;
    }
    auto *w = qobject_cast<QWidget *>(watched);
    // The filter sees events of the whole application; other top-level windows and objects that
    // are not widgets, such as QWindow, are dropped here.
    if (!w || w->window() != window() || !isVisible()) {
        return false;
    }
    auto *me = static_cast<QMouseEvent *>(event);
    const QPoint global = me->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        // A press merely arms the drag, and the move starts once the pointer has travelled the
        // platform's drag distance. With a distance of 10, an offset of (6, 3) is still a click
        // and (6, 4) starts the move.
        _dragArmed = me->button() == Qt::LeftButton && inDragStrip(mapFromGlobal(global));
        _dragOrigin = global;
    } else if (type == QEvent::MouseMove) {
        if (_dragArmed && (me->buttons() & Qt::LeftButton) &&
            (global - _dragOrigin).manhattanLength() >= QApplication::startDragDistance()) {
            // Disarmed before the system takes over the pointer, since the release may then never
            // arrive here.
            _dragArmed = false;
            if (QWindow *handle = window()->windowHandle()) {
                handle->startSystemMove();
            }
        }
    } else {
        _dragArmed = false;
    }
    return false; // clicks still reach the page below
}

void HomePage::loadBackground() {
    const QString path = backGroundImg().value();
    if (path == _bgPath) {
        return;
    }
    // Remembered before reading, so an unreadable image is logged once and not tried again until
    // the path changes. A file replaced under the same path is not reloaded either.
    _bgPath = path;
    _bgImage = QPixmap();
    if (!path.isEmpty()) {
        QImageReader reader(path);
        // Applies the orientation stored in the image, as photos are often saved rotated.
        reader.setAutoTransform(true);
        const QImage img = reader.read();
        if (img.isNull()) {
            logErrorToFile(QStringLiteral("Toolkit error:\nbackground image %1 could not be loaded: %2\n")
                               .arg(path, reader.errorString()));
        } else {
            _bgImage = QPixmap::fromImage(img);
        }
    }
    update();
}

void HomePage::layoutLayers() {
    _index->setGeometry(rect());
    // A maximised or full-screen window must not be resized from its edges, so the grips are
    // hidden, which also gives their area back to the drag strip.
    const bool resizable = !(window()->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    for (auto *g : _grips) {
        g->place(size());
        g->setVisible(resizable);
    }
    _assistant->relayout();
    _caption->move(width() - CaptionButtons::kWidth, 0);
    _caption->raise();
}

void HomePage::resizeEvent(QResizeEvent *) { layoutLayers(); }

void HomePage::paintEvent(QPaintEvent *) {
    if (_bgImage.isNull()) {
        return; // the window's own background stays transparent
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled to cover the whole window, centred.
    const QSize scaled = _bgImage.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    // An image of 1000 by 500 in a window of 800 by 800 is scaled to 1600 by 800 and drawn at x =
    // -400, cutting off both sides equally.
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    p.drawPixmap(target, _bgImage);
}

} // namespace tolvex
