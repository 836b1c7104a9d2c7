#include "view/desktop/term/TermPage.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/ColorUtil.h"
#include "session/termpage/TermLogic.h"
#include "view/common/TermIcons.h"
#include "view/desktop/term/TermPane.h"
#include "view/desktop/term/TermWiring.h"
#include "view/desktop/term/command/CommandPage.h"
#include "view/desktop/term/status/SupervisoryControl.h"
#include "view/desktop/term/widget/monitor/CpuInfoWidget.h"
#include "view/desktop/term/widget/sftp/SftpWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace tolvex {

namespace {

constexpr double kPanelMin = 300;
constexpr double kPanelMax = 600;
constexpr double kPanelClosedContent = 600;
constexpr int kPanelTop = 30;
constexpr int kPanelBottom = 20;
constexpr int kPanelRight = 10;

// Stands in for a view that lands with the session tools: an icon over a text.
class Placeholder : public QWidget {
public:
    Placeholder(const QString &name, const QString &text, TermIconKind icon, QWidget *parent)
        : QWidget(parent), _text(text), _icon(icon) {
        setObjectName(name);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const AppColorScheme c = CustomAppTheme::currentColors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor bg = c.onSurface;
        bg.setAlphaF(0.05F);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, bg);
        QColor fg = c.onSurface;
        fg.setAlphaF(0.45F);
        const QPoint mid = rect().center();
        termIcon(_icon, fg, 32).paint(&p, QRect(mid.x() - 16, mid.y() - 28, 32, 32));
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(fg);
        p.drawText(QRect(0, mid.y() + 8, width(), 20), Qt::AlignHCenter | Qt::AlignTop, _text);
    }

private:
    QString _text;
    TermIconKind _icon;
};

class Divider : public QWidget {
public:
    explicit Divider(TermPage *page) : QWidget(page), _page(page) {
        setObjectName(QStringLiteral("paneDivider"));
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), adjustColorBrightness(CustomAppTheme::currentColors().scaffoldBackground, 0.9));
    }
    void mousePressEvent(QMouseEvent *e) override { _last = e->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent *e) override {
        const double x = e->globalPosition().x();
        _page->dragDivider(x - _last);
        _last = x;
    }

private:
    TermPage *_page;
    double _last = 0;
};

class PanelHandle : public QWidget {
public:
    explicit PanelHandle(TermPage *page) : QWidget(page), _page(page) {
        setObjectName(QStringLiteral("panelHandle"));
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor bar = CustomAppTheme::currentColors().onSurface;
        bar.setAlphaF(0.25F);
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        p.drawRoundedRect(QRectF(0, (height() - 100) / 2.0, width(), 100), 2.5, 2.5);
    }
    void mousePressEvent(QMouseEvent *e) override {
        _last = e->globalPosition().x();
        _page->handlePressed();
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        const double x = e->globalPosition().x();
        _page->handleDragged(x - _last);
        _last = x;
    }
    void mouseReleaseEvent(QMouseEvent *) override { _page->handleReleased(); }

private:
    TermPage *_page;
    double _last = 0;
};

} // namespace

TermPage::TermPage(QWidget *parent) : TermPage(Dependencies{}, parent) {}

TermPage::TermPage(Dependencies dependencies, QWidget *parent)
    : QWidget(parent), _dependencies(std::move(dependencies)), _logic(termLogic()) {
    setObjectName(QStringLiteral("TermPage"));
    _main = new TermPane(PaneIndex::Main, this);
    _divider = new Divider(this);
    _split = new TermPane(PaneIndex::Split, this);
    _handle = new PanelHandle(this);
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("rightPanel"));

    _panelAnim = new QVariantAnimation(this);
    _panelAnim->setDuration(kPanelAnimationMs);
    _panelAnim->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_panelAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _shownPanelWidth = v.toDouble();
        _layoutParts();
    });
    // Shut: the tool goes once the panel has slid out.
    connect(_panelAnim, &QVariantAnimation::finished, this, [this] {
        _refreshPanelContent();
        _layoutParts();
    });
    _shownPanelWidth = _logic->state.rightPanelWidth();

    auto &st = _logic->state;
    for (const ObservableBase *o :
         std::initializer_list<const ObservableBase *>{&st.terms, &st.splitTerms, &st.currentKey, &st.currentSplitKey,
                                                       &st.focusedPane, &st.rightPanelView, &st.panelDragging}) {
        o->watch(this, [this] { _refresh(); });
    }
    st.rightPanelWidth.watch(this, [this] { _animatePanel(); });
    CustomAppTheme::watch(this, [this] { update(); });
    _refresh();
}

std::shared_ptr<TermModel> TermPage::_currentSshSession() const {
    const auto *session = _logic->state.terms.get(_logic->state.currentKey());
    if (!session || !*session) {
        return nullptr;
    }
    const auto &type = (*session)->host->hostType;
    return !type || *type == HostModel::Ssh ? *session : nullptr;
}

void TermPage::_refresh() {
    const auto &st = _logic->state;
    _main->showSession(!st.terms.empty());
    const bool split = !st.splitTerms.empty();
    _split->showSession(split && !st.currentSplitKey().isEmpty());
    _divider->setVisible(split);
    _split->setVisible(split);
    _main->setMarked(split && st.focusedPane() == PaneIndex::Main);
    _split->setMarked(split && st.focusedPane() == PaneIndex::Split);

    const auto session = _currentSshSession();
    const QString key = session ? session->termKey : QString();
    if (key != _statusKey || (session != nullptr) != (_statusBar != nullptr)) {
        if (_statusBar) {
            _statusBar->hide();
            _statusBar->deleteLater();
            _statusBar = nullptr;
        }
        if (session) {
            _statusBar = new SupervisoryControl(session, _dependencies.statusOpeners, this);
            _statusBar->show();
        }
        _statusKey = key;
    }
    if (st.panelDragging()) {
        _panelAnim->stop();
        _shownPanelWidth = st.rightPanelWidth();
    }
    _refreshPanelContent();
    _layoutParts();
}

void TermPage::_refreshPanelContent() {
    const auto &st = _logic->state;
    const auto session = _currentSshSession();
    // The tool lives only while the panel shows: a closed panel builds, watches and paints nothing.
    const bool open = st.rightPanelWidth() > 0 || _shownPanelWidth > 0;
    const int view = !session || !open ? -2 : st.panelDragging() ? -1 : st.rightPanelView();
    const QString key = session ? session->termKey : QString();
    if (view == _panelContentView && key == _panelContentKey) {
        return;
    }
    // The monitor stays when only the session changes, so its detail rows keep their state.
    if (view == 0 && _panelContentView == 0) {
        if (auto *monitor = qobject_cast<CpuInfoWidget *>(_panelContent)) {
            _panelContentKey = key;
            monitor->setTermModel(session);
            return;
        }
    }
    // So does the file manager: its state keeps the press fields and the transfer panel.
    if (view == 1 && _panelContentView == 1) {
        if (auto *files = qobject_cast<SftpWidget *>(_panelContent)) {
            _panelContentKey = key;
            files->setTermModel(session);
            return;
        }
    }
    if (_panelContent) {
        _panelContent->hide();
        _panelContent->deleteLater();
        _panelContent = nullptr;
    }
    _panelContentView = view;
    _panelContentKey = key;
    switch (view) {
    case -2: return;
    case -1:
        _panelContent = new Placeholder(QStringLiteral("panelDragPlaceholder"), QStringLiteral("监控区"),
                                        TermIconKind::chart, _panel);
        break;
    case 0: _panelContent = new CpuInfoWidget(session, _dependencies.killProcess, _panel); break;
    case 1: _panelContent = new SftpWidget(session, _panel); break;
    case 2: _panelContent = new CommandPage(_panel); break;
    default:
        _panelContent = new Placeholder(QStringLiteral("noPanelView"), QStringLiteral("请选择一个视图类型"),
                                        TermIconKind::chart, _panel);
        break;
    }
    _panelContent->show();
}

void TermPage::_animatePanel() {
    const double target = _logic->state.rightPanelWidth();
    if (_logic->state.panelDragging()) {
        _panelAnim->stop();
        _shownPanelWidth = target;
        _refreshPanelContent();
        _layoutParts();
        return;
    }
    _panelAnim->stop();
    _panelAnim->setStartValue(_shownPanelWidth);
    _panelAnim->setEndValue(target);
    _panelAnim->start();
    _refreshPanelContent();
    _layoutParts();
}

void TermPage::_layoutParts() {
    const auto &st = _logic->state;
    const bool hasPanel = _currentSshSession() != nullptr;
    const int statusH = _statusBar ? kStatusBarHeight : 0;
    const int rowH = std::max(0, height() - statusH);
    const bool split = !st.splitTerms.empty();
    const bool handle = hasPanel && st.rightPanelWidth() > 0;
    const int panelW = hasPanel ? qRound(std::max(0.0, _shownPanelWidth)) : 0;
    const int panelRight = panelW > 0 ? kPanelRight : 0;

    const int fixed = (split ? kDividerWidth : 0) + (handle ? kHandleWidth : 0) + panelW + panelRight;
    const int flexW = std::max(0, width() - fixed);
    const int mainFlex = static_cast<int>(mainPaneShare * 100);
    const int splitFlex = static_cast<int>(splitPaneShare * 100);
    const int mainW = split && mainFlex + splitFlex > 0 ? flexW * mainFlex / (mainFlex + splitFlex) : flexW;

    int x = 0;
    _main->setGeometry(x, 0, mainW, rowH);
    x += mainW;
    if (split) {
        _divider->setGeometry(x, 0, kDividerWidth, rowH);
        x += kDividerWidth;
        _split->setGeometry(x, 0, flexW - mainW, rowH);
        x += flexW - mainW;
    }
    _handle->setVisible(handle);
    if (handle) {
        _handle->setGeometry(x, 0, kHandleWidth, rowH);
        x += kHandleWidth;
    }
    _panel->setVisible(panelW > 0);
    if (panelW > 0) {
        const int panelH = std::max(0, rowH - kPanelTop - kPanelBottom);
        _panel->setGeometry(x, kPanelTop, panelW, panelH);
        if (_panelContent) {
            // The content keeps its full width; the animated panel clips it.
            const double full = st.panelDragging()         ? panelW
                                : st.rightPanelWidth() > 0 ? st.rightPanelWidth()
                                                           : kPanelClosedContent;
            _panelContent->setGeometry(0, 0, qRound(full), panelH);
        }
    }
    if (_statusBar) {
        _statusBar->setGeometry(0, rowH, width(), statusH);
    }
}

void TermPage::dragDivider(double dx) {
    const double w = window() ? window()->width() : width();
    if (w <= 0) {
        return;
    }
    mainPaneShare = std::clamp(mainPaneShare + dx / w * 0.5, 0.3, 0.7);
    splitPaneShare = 1 - mainPaneShare;
    _layoutParts();
}

void TermPage::handlePressed() {
    _handleMoved = false;
    _logic->state.panelDragging.set(true);
}

void TermPage::handleDragged(double dx) {
    auto &st = _logic->state;
    if (!_handleMoved) {
        _handleMoved = true;
        st.panelTransitioning.set(true);
    }
    const double w = std::clamp(st.rightPanelWidth() - dx, kPanelMin, kPanelMax);
    st.rightPanelFullWidth.set(w);
    st.rightPanelWidth.set(w);
}

void TermPage::handleReleased() {
    _logic->state.panelDragging.set(false);
    _logic->state.panelTransitioning.set(false);
}

void TermPage::resizeEvent(QResizeEvent *) { _layoutParts(); }

void TermPage::paintEvent(QPaintEvent *) {}

} // namespace tolvex
