#include "view/desktop/term/TermTab.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/ColorUtil.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "session/termpage/TermLogic.h"
#include "view/common/widget/NewDialog.h"
#include "view/desktop/term/FastConnection.h"
#include "view/common/TermIcons.h"
#include "view/desktop/term/TermWiring.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvex {

namespace {

QToolButton *stripButton(QWidget *parent, const QString &name, const QIcon &icon, const QString &tip = {}) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(32, 32);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    if (!tip.isEmpty()) {
        b->setToolTip(tip);
    }
    return b;
}

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

void goToHosts(double menuWidth) {
    appWide<MenuLogic>()->selectMenu(QStringLiteral("hosts"));
    appWide<IndexLogic>()->navigate(QStringLiteral("/hosts"));
    appWide<IndexLogic>()->state.menuWidth.set(menuWidth);
}

} // namespace

TermTab::TermTab(PaneIndex index, QWidget *parent) : QWidget(parent), _index(index), _logic(termLogic()) {
    setObjectName(index == PaneIndex::Main ? QStringLiteral("mainTermTab") : QStringLiteral("splitTermTab"));
    setFixedHeight(kHeight);
    const QColor icon = CustomAppTheme::currentColors().iconColor;
    _layout = new QHBoxLayout(this);
    _layout->setSpacing(4);
    if (_index == PaneIndex::Main) {
        _menuButton = stripButton(this, QStringLiteral("menuButton"), QIcon());
        _layout->addWidget(_menuButton);
        connect(_menuButton, &QToolButton::clicked, this, [] { goToHosts(IndexState::kMenuOpen); });
        appWide<IndexLogic>()->state.menuWidth.watch(this, [this] { _updateMenuIcon(); });
        _updateMenuIcon();
    }
    _addButton = stripButton(this, QStringLiteral("addButton"), termIcon(TermIconKind::plus, icon));
    _layout->addWidget(_addButton);
    connect(_addButton, &QToolButton::clicked, this, [] {
        showNewDialog(
            true, [] { return static_cast<QWidget *>(new FastConnection); }, 500, 500);
    });

    _left = stripButton(this, QStringLiteral("scrollLeft"), termIcon(TermIconKind::chevronLeft, icon),
                        QStringLiteral("向左滚动"));
    _layout->addWidget(_left);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("tabRow"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(true);
    _scroll->setFixedHeight(TermTabButton::kHeight);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    _scroll->viewport()->setAutoFillBackground(false);
    _layout->addWidget(_scroll, 1);
    _right = stripButton(this, QStringLiteral("scrollRight"), termIcon(TermIconKind::chevronRight, icon),
                         QStringLiteral("向右滚动"));
    _layout->addWidget(_right);

    _scrollAnim = new QVariantAnimation(this);
    _scrollAnim->setDuration(kScrollMs);
    _scrollAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_scrollAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setOffset(v.toInt()); });
    connect(_scrollAnim, &QVariantAnimation::finished, this, [this] { _updateFlags(); });
    connect(_left, &QToolButton::clicked, this, [this] { scrollByAnimated(-kScrollStep); });
    connect(_right, &QToolButton::clicked, this, [this] { scrollByAnimated(kScrollStep); });
    QScrollBar *bar = _scroll->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { _updateFlags(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (!_firstFrame) {
            _updateFlags();
        }
        // The row grows after its layout runs: a tab added at the end only
        // gets its place then.
        if (_revealPending) {
            _revealCurrent();
        }
    });

    canScrollLeft.watch(this, [this] { _left->setVisible(canScrollLeft()); });
    canScrollRight.watch(this, [this] { _right->setVisible(canScrollRight()); });
    _left->setVisible(canScrollLeft());
    _right->setVisible(canScrollRight());

    auto &st = _logic->state;
    (_index == PaneIndex::Main ? st.terms : st.splitTerms).watch(this, [this] { _rebuildRow(); });
    (_index == PaneIndex::Main ? st.currentKey : st.currentSplitKey).watch(this, [this] {
        for (auto *t : tabs()) {
            t->refreshLook();
        }
        _revealCurrentSoon();
    });
    st.splitTerms.watch(this, [this] { _updateRightFree(); });
    st.rightPanelWidth.watch(this, [this] { _updateRightFree(); });
    CustomAppTheme::watch(this, [this] {
        for (auto *t : tabs()) {
            t->refreshLook();
        }
        update();
    });
    _updateRightFree();
    _newStrip();
}

void TermTab::_updateMenuIcon() {
    const QColor icon = CustomAppTheme::currentColors().iconColor;
    const bool open = appWide<IndexLogic>()->state.menuWidth() > 0;
    _menuButton->setIcon(termIcon(open ? TermIconKind::chevronLeft : TermIconKind::menu, icon));
}

void TermTab::_updateRightFree() {
    const auto &st = _logic->state;
    const int free = st.splitTerms.empty() && st.rightPanelWidth() == 0 ? 100 : 20;
    _layout->setContentsMargins(8, 5, free, 5);
}

int TermTab::offset() const { return _scroll->horizontalScrollBar()->value(); }
int TermTab::maxOffset() const { return _scroll->horizontalScrollBar()->maximum(); }

void TermTab::setOffset(int offset) { _scroll->horizontalScrollBar()->setValue(std::clamp(offset, 0, maxOffset())); }

void TermTab::scrollByAnimated(int delta) {
    _scrollAnim->stop();
    _scrollAnim->setStartValue(offset());
    _scrollAnim->setEndValue(std::clamp(offset() + delta, 0, maxOffset()));
    _scrollAnim->start();
}

void TermTab::_revealCurrentSoon() {
    _revealPending = true;
    QTimer::singleShot(0, this, [this] { _revealCurrent(); });
}

void TermTab::_revealCurrent() {
    const auto &st = _logic->state;
    TermTabButton *item = tab(_index == PaneIndex::Main ? st.currentKey() : st.currentSplitKey());
    if (!item) {
        _revealPending = false;
        return;
    }
    const int viewWidth = _scroll->viewport()->width();
    const int left = item->x();
    const int right = item->x() + item->width();
    if (right > _row->width() || viewWidth <= 0) {
        return; // the row has not been laid out yet: wait for its new range
    }
    _revealPending = false;
    int target = offset();
    if (left < target) {
        target = left;
    } else if (right > target + viewWidth) {
        target = right - viewWidth;
    }
    if (target != offset()) {
        _scrollAnim->stop();
        setOffset(target);
        _updateFlags();
    }
}

void TermTab::_updateFlags() {
    canScrollLeft.set(offset() > 5);
    canScrollRight.set(offset() < maxOffset() - 5);
}

QList<TermTabButton *> TermTab::tabs() const {
    QList<TermTabButton *> out;
    if (!_rowLayout) {
        return out;
    }
    for (int i = 0; i < _rowLayout->count(); ++i) {
        if (auto *t = qobject_cast<TermTabButton *>(_rowLayout->itemAt(i)->widget())) {
            out << t;
        }
    }
    return out;
}

TermTabButton *TermTab::tab(const QString &key) const {
    for (auto *t : tabs()) {
        if (t->key() == key) {
            return t;
        }
    }
    return nullptr;
}

void TermTab::_rebuildRow() {
    if (!_rowLayout) {
        return;
    }
    while (QLayoutItem *item = _rowLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater(); // may be the sender of this change
        }
        delete item;
    }
    const TermMap &map = _index == PaneIndex::Main ? _logic->state.terms : _logic->state.splitTerms;
    for (const auto &session : map.values()) {
        auto *item = new TermTabButton(this, session, _row);
        _rowLayout->addWidget(item);
        item->show();
    }
    _rowLayout->addStretch(1);
    _revealCurrentSoon();
    for (auto it = hoveredTabs.begin(); it != hoveredTabs.end();) {
        it = map.contains(it.key()) ? std::next(it) : hoveredTabs.erase(it);
    }
}

void TermTab::_newStrip() {
    // A fresh row at offset 0.
    ++_stripKey;
    if (_row) {
        _scroll->takeWidget();
        _row->hide();
        _row->deleteLater();
    }
    _row = new QWidget;
    _row->setObjectName(QStringLiteral("tabRowContent"));
    _row->setStyleSheet(QStringLiteral("#tabRowContent{background:transparent;}"));
    _rowLayout = new QHBoxLayout(_row);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(6);
    _scroll->setWidget(_row);
    _rebuildRow();
    setOffset(0);
    QTimer::singleShot(0, this, [this] { _updateFlags(); });
}

void TermTab::closeTab(const QString &key) {
    _logic->closeTerm(key);
    if (_logic->state.terms.empty() && _logic->state.splitTerms.empty()) {
        goToHosts(IndexState::kMenuAfterLastTab);
    }
}

QMenu *TermTab::showContextMenu(const QString &key, const QPoint &globalPos) {
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tabMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor bg = withAlpha(CustomAppTheme::currentColors().scaffoldBackground, 0.8);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setWindowFlag(Qt::FramelessWindowHint);
    menu->setStyleSheet(QStringLiteral("QMenu{background:%1;border-radius:8px;padding:4px;}"
                                       "QMenu::item{padding:6px 18px;border-radius:4px;}")
                            .arg(CustomAppTheme::css(bg)));
    QPointer<TermTab> self(this);
    auto add = [&](const QString &text, std::function<void()> run, bool renew) {
        menu->addAction(text, this, [self, run = std::move(run), renew] {
            if (!self) {
                return;
            }
            run();
            if (self && renew) {
                self->_newStrip();
            }
        });
    };
    TermLogic *logic = _logic;
    add(
        QStringLiteral("关闭"), [logic, key] { logic->closeTerm(key); }, true);
    if (_index == PaneIndex::Main) {
        add(
            QStringLiteral("关闭其他标签"), [logic, key] { logic->closeOtherTerms(key); }, true);
        add(
            QStringLiteral("复制为新标签"), [logic, key] { logic->copyTerm(key); }, true);
        add(
            QStringLiteral("复制IP地址"), [logic, key] { logic->copyIp(key); }, false);
        add(
            QStringLiteral("分屏到右侧"), [logic, key] { logic->splitTerm(key); }, false);
    }
    menu->popup(globalPos);
    return menu;
}

void TermTab::wheelEvent(QWheelEvent *event) {
    const int dy = !event->pixelDelta().isNull() ? -event->pixelDelta().y() : -event->angleDelta().y() * 100 / 120;
    if (dy != 0) {
        _scrollAnim->stop();
        setOffset(offset() + dy);
        _updateFlags();
    }
    event->accept();
}

void TermTab::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_firstFrame) {
        _firstFrame = false;
        QTimer::singleShot(0, this, [this] { _updateFlags(); });
    }
}

} // namespace tolvex
