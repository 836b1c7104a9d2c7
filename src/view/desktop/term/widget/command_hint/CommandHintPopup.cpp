#include "view/desktop/term/widget/command_hint/CommandHintPopup.h"

#include "view/common/TermViewIcons.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace tolvex {

namespace {

QString iconName(CommandType type) {
    switch (type) {
    case CommandType::builtIn: return QStringLiteral("code");
    case CommandType::history: return QStringLiteral("history");
    case CommandType::ai:
    case CommandType::aiRes: return QStringLiteral("bulb");
    }
    return QStringLiteral("code");
}

} // namespace

CommandHintPopup::CommandHintPopup(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(kWidth);
    resize(kWidth, heightFor(0));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
    _spinner.setInterval(30);
    connect(&_spinner, &QTimer::timeout, this, [this] {
        _spinnerAngle = (_spinnerAngle + 24) % 360;
        update();
    });
}

int CommandHintPopup::heightFor(int count) { return std::clamp(count * kRowPitch, kRowPitch, kMaxHeight); }

QPoint CommandHintPopup::positionFor(const QRectF &cursor, QSize area, int hintCount) {
    const double W = area.width();
    const double H = area.height();
    const double n = std::clamp(static_cast<double>(kRowPitch) * hintCount, double(kRowPitch), double(kMaxHeight));
    double left = cursor.left() + 30;
    if (left + kWidth > W) {
        left = W - kWidth - 12;
    }
    left = std::max(left, 12.0);
    double top = cursor.top() + 35;
    if (top + n > H) {
        const double t = cursor.top() - n - 8;
        top = t >= 0 ? t + 10 : H - n - 12;
    }
    return QPoint(qRound(left), qRound(top));
}

void CommandHintPopup::setHints(std::vector<ShortcutCommandPtr> hints) {
    _hints = std::move(hints);
    setFixedHeight(heightFor(static_cast<int>(_hints.size())));
    _offset = std::clamp(_offset, 0, maxScrollOffset());
    update();
}

void CommandHintPopup::setSelectedIndex(int index) {
    _selected = index;
    update();
}

void CommandHintPopup::setLoading(bool loading) {
    _loading = loading;
    if (loading) {
        _spinner.start();
    } else {
        _spinner.stop();
    }
    update();
}

void CommandHintPopup::setColors(const QColor &background, const QColor &text, const QColor &primary, bool dark) {
    _background = background;
    _text = text;
    _primary = primary;
    _dark = dark;
    update();
}

int CommandHintPopup::maxScrollOffset() const {
    return std::max(0, static_cast<int>(_hints.size()) * kRowPitch - heightFor(static_cast<int>(_hints.size())));
}

void CommandHintPopup::scrollTo(int y) {
    const int target = std::clamp(y, 0, maxScrollOffset());
    if (_scroll) {
        _scroll->stop();
    }
    auto *anim = new QVariantAnimation(this);
    anim->setDuration(kScrollMs);
    anim->setEasingCurve(QEasingCurve::InOutCubic);
    anim->setStartValue(_offset);
    anim->setEndValue(target);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _offset = v.toInt();
        update();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    _scroll = anim;
}

void CommandHintPopup::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = _background;
    bg.setAlphaF(0.95);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(clip, bg);
    p.setClipPath(clip);
    const int n = static_cast<int>(_hints.size());
    const int first = _offset / kRowPitch;
    for (int row = first; row < n; ++row) {
        const QRect r(0, row * kRowPitch - _offset, width(), kRowHeight);
        if (r.top() > height()) {
            break;
        }
        _paintRow(p, row, r);
    }
    // A thin scrollbar when the list is longer than the popup.
    if (const int max = maxScrollOffset(); max > 0) {
        const int total = n * kRowPitch;
        const int h = std::max(16, height() * height() / total);
        const int y = (height() - h) * _offset / max;
        QColor bar = _text;
        bar.setAlphaF(0.35);
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        p.drawRoundedRect(QRectF(width() - 5, y, 3, h), 1.5, 1.5);
    }
}

void CommandHintPopup::_paintRow(QPainter &p, int row, const QRect &r) {
    const ShortcutCommand &hint = *_hints[static_cast<std::size_t>(row)];
    const bool highlighted = row == _selected;
    if (highlighted) {
        QColor h = _primary;
        h.setAlphaF(_dark ? 0.2 : 0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(h);
        p.drawRoundedRect(QRectF(r).adjusted(4, 2, -4, 0), 8, 8);
    }
    const QRect badge(r.left() + 12, r.top() + (r.height() - 32) / 2, 32, 32);
    QColor tint = _primary;
    tint.setAlphaF(0.1);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(badge, 8, 8);
    if (hint.type == CommandType::ai && _loading) {
        QPen pen(_primary, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(badge.center().x() - 7, badge.center().y() - 7, 14, 14), -_spinnerAngle * 16, 270 * 16);
    } else {
        QColor iconColor = _primary;
        if (hint.type == CommandType::ai) {
            iconColor = QColor(0x2B, 0x64, 0xF6);
        } else if (hint.type == CommandType::aiRes) {
            iconColor = QColor(0x2E, 0xB8, 0x5C);
        }
        const qreal dpr = devicePixelRatioF();
        const QPixmap pm = termViewIcon(iconName(hint.type), 18, iconColor, dpr);
        p.drawPixmap(badge.left() + 7, badge.top() + 7, pm);
    }
    const int textLeft = badge.right() + 12;
    const int textWidth = r.right() - 14 - textLeft;
    QFont command = font();
    command.setPixelSize(15);
    command.setWeight(highlighted ? QFont::Medium : QFont::Normal);
    p.setFont(command);
    p.setPen(_text);
    const QFontMetrics cm(command);
    p.drawText(QRect(textLeft, r.top() + 7, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               cm.elidedText(hint.command, Qt::ElideRight, textWidth));
    QFont description = font();
    description.setPixelSize(12);
    p.setFont(description);
    QColor dim = _text;
    dim.setAlphaF(0.6);
    p.setPen(dim);
    const QFontMetrics dm(description);
    p.drawText(QRect(textLeft, r.top() + 28, textWidth, 17), Qt::AlignLeft | Qt::AlignVCenter,
               dm.elidedText(hint.description, Qt::ElideRight, textWidth));
}

} // namespace tolvex
