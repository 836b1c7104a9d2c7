/*
 * Places the side menu and the page navigator next to each other and animates the boundary between
 * them. Whoever sets menuWidth in IndexState starts the movement: the watcher sets the target, the
 * animation feeds setAreaWidth, and layoutParts positions both parts from _areaWidth. The page
 * also lends its navigator to the shared state through navigatorKey, so that other code can change
 * routes.
 */
#include "view/desktop/index/IndexPage.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/Task.h"
#include "core/logic/pages/home/HomeLogic.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "view/desktop/home/HomeServices.h"
#include "view/desktop/index/NestedNavigator.h"
#include "view/desktop/index/RoutePages.h"
#include "view/desktop/menu/MenuPage.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace tolvex {

IndexPage::IndexPage(RoutePages pages, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("IndexPage"));
    _logic = Registry::put<IndexLogic>();
    _state = &_logic->state;
    Registry::find<HomeLogic>();

    _menuArea = new QWidget(this);
    _menuArea->setObjectName(QStringLiteral("menuArea"));
    _menu = new MenuPage(_menuArea);
    _navigator = new NestedNavigator(std::move(pages), this);
    _navigator->setObjectName(QStringLiteral("navigator"));

    _areaWidth = _toWidth = _state->menuWidth.value();
    // A menu that starts hidden still gets its open width, so it has its proper size when it first
    // slides in.
    _menu->setFixedWidth(qRound(_areaWidth > 0 ? _areaWidth : IndexState::kMenuOpen));
    _widthAnim = new QVariantAnimation(this);
    _widthAnim->setDuration(kMenuAnimationMs);
    _widthAnim->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_widthAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setAreaWidth(v.toDouble()); });
    // Reached only when an animation runs to its end, not on stop(). An interrupted fade therefore
    // keeps its effect for the next run.
    connect(_widthAnim, &QVariantAnimation::finished, this, [this] {
        setAreaWidth(_toWidth);
        if (_fade) {
            _menuArea->setGraphicsEffect(nullptr); // deletes the effect
            _fade = nullptr;
        }
    });
    _state->menuWidth.watch(this, [this] { onMenuWidthChanged(); });

    _navigator->setOnBuild([this](const QString &route) {
        if (route == RoutePages::kTerm && _closeMenuOnTerminal) {
            _state->menuWidth.set(IndexState::kMenuHidden);
        }
    });
    _state->navigatorKey.owner = _navigator;
    // Guarded by a QPointer because the state can hold this function longer than the navigator
    // exists.
    _state->navigatorKey.replace = [nav = QPointer<NestedNavigator>(_navigator)](const QString &route) {
        if (nav) {
            nav->replace(route);
        }
    };
    // The navigator's default route.
    _navigator->replace(RoutePages::kHosts);

    CustomAppTheme::watch(this, [this] { update(); });
    layoutParts();
}

IndexPage::~IndexPage() {
    // Clears the key only if it is still ours, since a newer page may have registered its own
    // navigator.
    if (_state->navigatorKey.owner == _navigator) {
        _state->navigatorKey = {};
    }
}

void IndexPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!_shown) {
        _shown = true;
        readCloseMenuSetting();
    }
}

void IndexPage::readCloseMenuSetting() {
    QPointer<IndexPage> self(this);
    startDetached([](QPointer<IndexPage> self) -> QCoro::Task<> {
        auto value = co_await HomeServices::current().loadSetting(QStringLiteral("term_auto_close_menu"));
        // The page may be gone when the setting arrives, and a missing value leaves the current
        // choice unchanged.
        if (self && value) {
            self->_closeMenuOnTerminal = value->toBool();
        }
    }(self));
}

void IndexPage::onMenuWidthChanged() {
    const double target = _state->menuWidth.value();
    // The menu takes its new width at once and _menuArea clips it, so its content does not reflow
    // during the slide. When hiding, it keeps the old width.
    if (target > 0) {
        _menu->setFixedWidth(qRound(target));
    }
    // Starts from the width shown now, so a change in mid-animation continues without a jump.
    _fromWidth = _areaWidth;
    _toWidth = target;
    _widthAnim->stop();
    // Crossing between hidden and shown also fades.
    if ((_fromWidth <= 0) != (_toWidth <= 0)) {
        if (!_fade) {
            _fade = new QGraphicsOpacityEffect(_menuArea);
            _menuArea->setGraphicsEffect(_fade);
        }
        auto *fade = _fade;
        // Runs after the constructor's handler, so _areaWidth is already current. Closing from
        // 200, a width of 50 gives an opacity of 0.25.
        connect(_widthAnim, &QVariantAnimation::valueChanged, fade, [this, fade](const QVariant &) {
            const double span = std::max(_fromWidth, _toWidth);
            fade->setOpacity(span > 0 ? std::clamp(_areaWidth / span, 0.0, 1.0) : 1.0);
        });
    }
    _widthAnim->setStartValue(_fromWidth);
    _widthAnim->setEndValue(_toWidth);
    _widthAnim->start();
}

void IndexPage::setAreaWidth(double w) {
    _areaWidth = std::max(0.0, w);
    layoutParts();
}

void IndexPage::layoutParts() {
    const int menuW = qRound(_areaWidth);
    _menuArea->setGeometry(0, 0, menuW, height());
    _menuArea->setVisible(menuW > 0);
    _menu->setGeometry(0, 0, _menu->width(), height());
    _navigator->setGeometry(menuW, 0, std::max(0, width() - menuW), height());
}

void IndexPage::resizeEvent(QResizeEvent *) { layoutParts(); }

void IndexPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The menu paints its own surface: painting under it too would double a translucent background.
    const int menuW = qRound(_areaWidth);
    p.fillRect(QRect(menuW, 0, width() - menuW, height()), CustomAppTheme::currentColors().scaffoldBackground);
}

} // namespace tolvex
