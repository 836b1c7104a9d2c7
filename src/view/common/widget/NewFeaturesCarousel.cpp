#include "view/common/widget/NewFeaturesCarousel.h"

#include "core/i18n/Messages.h"
#include "view/common/widget/PageDots.h"
#include "view/common/widget/PromptPresence.h"
#include "view/common/widget/TopWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvex {

namespace {
constexpr int kWidth = 600;
constexpr int kHeight = 500;
constexpr int kPadding = 24;
constexpr int kRadius = 16;
constexpr int kForwardSlot = 90;
constexpr int kSwipeDistance = 60;

QColor panelColour() {
    QColor c = QApplication::palette().color(QPalette::Window);
    c.setAlpha(255);
    return c;
}

QPointer<NewFeaturesCarousel> &openCarousel() {
    static QPointer<NewFeaturesCarousel> dialog;
    return dialog;
}

// An SVG drawn at the size it is shown; other images scaled smoothly.
QPixmap featurePicture(const QString &path, const QSize &box) {
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid()) {
            return {};
        }
        const QSize size = renderer.defaultSize().scaled(box, Qt::KeepAspectRatio);
        QPixmap out(size);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(0, 0), size));
        return out;
    }
    const QPixmap picture(path);
    return picture.isNull() ? picture : picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
} // namespace

NewFeaturesCarousel *NewFeaturesCarousel::show(const QList<FeatureItem> &features, VersionStore versions,
                                               QWidget *parent) {
    const std::optional<QString> shown = versions.get ? versions.get() : std::nullopt;
    if (shown && *shown == QLatin1String(kVersion)) {
        return nullptr;
    }
    if (features.isEmpty()) {
        return nullptr;
    }
    if (openCarousel()) {
        return openCarousel(); // each new session view asks again
    }
    auto *dialog = new NewFeaturesCarousel(features, std::move(versions), parent ? parent : topWindow());
    openCarousel() = dialog;
    PromptPresence::openCount().watch(dialog, [dialog] { dialog->_followPrompts(); });
    dialog->_waiting = true;
    dialog->_followPrompts();
    return dialog;
}

void NewFeaturesCarousel::_followPrompts() {
    if (PromptPresence::openCount().value() > 0) {
        // A modal dialog of its own would block the prompt's answer.
        if (isVisible()) {
            _waiting = true;
            hide();
        }
    } else if (_waiting) {
        _waiting = false;
        open();
    }
}

NewFeaturesCarousel::NewFeaturesCarousel(QList<FeatureItem> features, VersionStore versions, QWidget *parent)
    : BlurPanelDialog(parent, panelColour(), kWidth, kHeight, kPadding), _features(std::move(features)),
      _versions(std::move(versions)), _pages(new QStackedWidget(this)),
      _dots(new PageDots(static_cast<int>(_features.size()), this)),
      _dontShowAgain(new QCheckBox(tr_(QStringLiteral("不再显示此版本功能")), this)),
      _back(new QPushButton(tr_(QStringLiteral("上一步")), this)), _forward(new QPushButton(this)),
      _forwardOpacity(new QGraphicsOpacityEffect(_forward)), _forwardFade(new QPropertyAnimation(this)),
      _forwardTimer(new QTimer(this)) {
    setClosesOnOutsidePress(false);
    setPanelRadius(kRadius);

    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(tr_(QStringLiteral("🎉 新功能上线")), body);
    QFont headingFont = heading->font();
    headingFont.setPointSize(20);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    for (const FeatureItem &item : _features) {
        _pages->addWidget(_buildPage(item));
    }
    layout->addWidget(_pages, 1);
    layout->addWidget(_dots, 0, Qt::AlignHCenter);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(_dontShowAgain);
    bottom->addStretch(1);
    bottom->addWidget(_back);
    // A fixed slot keeps the row still while the forward button is hidden.
    auto *slot = new QWidget(body);
    slot->setFixedWidth(kForwardSlot);
    auto *slotLayout = new QHBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(_forward);
    bottom->addWidget(slot);
    layout->addLayout(bottom);
    setContent(body);

    _forwardOpacity->setOpacity(0);
    _forward->setGraphicsEffect(_forwardOpacity);
    _forward->setEnabled(false);
    _forwardFade->setTargetObject(_forwardOpacity);
    _forwardFade->setPropertyName("opacity");
    _forwardFade->setDuration(300);
    _forwardTimer->setSingleShot(true);
    connect(_forwardTimer, &QTimer::timeout, this, [this] {
        if (_page == 0 || !_forwardShown) {
            _setForwardShown(true);
        }
    });
    connect(_back, &QPushButton::clicked, this, &NewFeaturesCarousel::back);
    connect(_forward, &QPushButton::clicked, this, &NewFeaturesCarousel::forward);
    _refresh();
}

QWidget *NewFeaturesCarousel::_buildPage(const FeatureItem &item) {
    auto *page = new QWidget(_pages);
    auto *layout = new QVBoxLayout(page);
    auto *image = new QLabel(page);
    image->setAlignment(Qt::AlignCenter);
    const QPixmap fitted = featurePicture(item.imagePath, QSize(kWidth - 2 * kPadding, 260));
    if (!fitted.isNull()) {
        QPixmap rounded(fitted.size());
        rounded.fill(Qt::transparent);
        QPainter p(&rounded);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(rounded.rect(), 12, 12);
        p.setClipPath(clip);
        p.drawPixmap(0, 0, fitted);
        p.end();
        image->setPixmap(rounded);
    }
    auto *title = new QLabel(item.title, page);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    auto *description = new QLabel(item.description, page);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    layout->addWidget(image, 1);
    layout->addWidget(title);
    layout->addWidget(description);
    return page;
}

void NewFeaturesCarousel::setForwardDelays(int afterOpenMs, int afterReturnMs) {
    _afterOpenMs = afterOpenMs;
    _afterReturnMs = afterReturnMs;
    if (_forwardTimer->isActive()) {
        _forwardTimer->start(_page == 0 ? afterOpenMs : afterReturnMs);
    }
}

QString NewFeaturesCarousel::forwardText() const { return _forward->text(); }

bool NewFeaturesCarousel::isBackEnabled() const { return _back->isEnabled(); }

void NewFeaturesCarousel::showEvent(QShowEvent *event) {
    BlurPanelDialog::showEvent(event);
    _animateIn();
    _forwardTimer->start(_afterOpenMs);
}

void NewFeaturesCarousel::_animateIn() {
    // The panel scales in with a slight overshoot while the whole dialog fades
    // in; the fade's effect goes when it ends, so nothing is drawn twice after.
    auto *group = new QParallelAnimationGroup(this);
    auto *grow = new QPropertyAnimation(panel(), "geometry", group);
    const QRect end = panelRect();
    grow->setStartValue(QRect(end.center() - QPoint(end.width() * 4 / 10, end.height() * 4 / 10), end.size() * 0.8));
    grow->setEndValue(end);
    grow->setDuration(400);
    grow->setEasingCurve(QEasingCurve::OutBack);
    auto *opacity = new QGraphicsOpacityEffect(this);
    opacity->setOpacity(0);
    setGraphicsEffect(opacity);
    auto *fade = new QPropertyAnimation(opacity, "opacity", group);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(400);
    connect(group, &QAbstractAnimation::finished, this, [this, opacity] {
        if (graphicsEffect() == opacity) {
            setGraphicsEffect(nullptr);
        }
        panel()->setGeometry(panelRect());
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void NewFeaturesCarousel::goTo(int page) {
    if (page < 0 || page >= pageCount() || page == _page) {
        return;
    }
    _page = page;
    _pages->setCurrentIndex(page);
    _dots->setCurrent(page);
    if (page == 0) {
        // Back on the first page: hide, and come back a little later if still here.
        _setForwardShown(false);
        _forwardTimer->start(_afterReturnMs);
    } else {
        _forwardTimer->stop();
        _setForwardShown(true);
    }
    _refresh();
}

void NewFeaturesCarousel::forward() {
    if (!_forwardShown) {
        return;
    }
    if (_page + 1 < pageCount()) {
        goTo(_page + 1);
        return;
    }
    // Only "已阅" with the box ticked keeps it away for this version; any
    // other close shows it again next time.
    if (_dontShowAgain->isChecked() && _versions.put) {
        _versions.put();
    }
    accept();
}

void NewFeaturesCarousel::back() {
    if (_page > 0) {
        goTo(_page - 1);
    }
}

void NewFeaturesCarousel::_setForwardShown(bool shown) {
    if (shown == _forwardShown) {
        return;
    }
    _forwardShown = shown;
    _forward->setEnabled(shown);
    _forwardFade->stop();
    _forwardFade->setStartValue(_forwardOpacity->opacity());
    _forwardFade->setEndValue(shown ? 1.0 : 0.0);
    _forwardFade->start();
}

void NewFeaturesCarousel::_refresh() {
    _back->setEnabled(_page > 0);
    _forward->setText(_page + 1 >= pageCount() ? tr_(QStringLiteral("已阅")) : tr_(QStringLiteral("下一步")));
}

void NewFeaturesCarousel::mousePressEvent(QMouseEvent *event) {
    _pressX = event->position().toPoint().x();
    BlurPanelDialog::mousePressEvent(event);
}

void NewFeaturesCarousel::mouseReleaseEvent(QMouseEvent *event) {
    if (_pressX >= 0) {
        const int dx = event->position().toPoint().x() - _pressX;
        if (dx <= -kSwipeDistance) {
            if (_page + 1 < pageCount()) {
                goTo(_page + 1);
            }
        } else if (dx >= kSwipeDistance) {
            back();
        }
    }
    _pressX = -1;
    BlurPanelDialog::mouseReleaseEvent(event);
}

} // namespace tolvex
