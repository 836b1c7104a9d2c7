#include "view/desktop/term/widget/monitor/StorageInfoCard.h"

#include "core/common/theme/CustomAppTheme.h"
#include "view/desktop/term/widget/monitor/MonitorTexts.h"
#include "view/desktop/term/widget/monitor/SmoothProgressBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QTimeLine>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvex {

// The used share of one file system; a change of the share eases out from
// the share drawn at that moment.
class StorageUsageBar : public QWidget {
public:
    explicit StorageUsageBar(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("storageBar"));
        setFixedHeight(6);
        _anim.setDuration(500);
        _anim.setEasingCurve(QEasingCurve::OutCubic);
        _anim.setUpdateInterval(SmoothProgressBar::kFrameMs);
        QObject::connect(&_anim, &QTimeLine::valueChanged, this, [this](qreal t) {
            _shown = _from + (_target - _from) * t;
            update();
        });
        QObject::connect(&_anim, &QTimeLine::finished, this, [this] {
            _shown = _target;
            update();
        });
    }
    // Held to the bar: a size of 0 or more space free than the size draws nothing or a full bar.
    void setRatio(double ratio, const QColor &colour) {
        const double target = std::clamp(ratio, 0.0, 1.0);
        if (colour != _colour) {
            _colour = colour;
            update();
        }
        if (target == _target) {
            return;
        }
        _target = target;
        _from = _shown;
        _anim.stop();
        // Under a pixel: nothing to see move, so no frames to paint.
        if (std::abs(target - _shown) * width() < 1) {
            _shown = target;
            update();
            return;
        }
        _anim.start();
    }
    double shown() const { return _shown; }
    double from() const { return _from; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor track = CustomAppTheme::currentColors().onSurface;
        track.setAlphaF(0.1F);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 3, 3);
        p.fillPath(path, track);
        const double w = _shown * width();
        if (w > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(0, 0, w, height()), 3, 3);
            p.fillPath(fill, _colour);
        }
    }

private:
    QColor _colour;
    double _target = -1; // none yet: the first share sweeps in from 0
    double _shown = 0;
    double _from = 0;
    QTimeLine _anim;
};

namespace {

class StorageDot : public QWidget {
public:
    explicit StorageDot(QWidget *parent) : QWidget(parent) { setFixedSize(8, 8); }
    void setColour(const QColor &colour) {
        if (colour != _colour) {
            _colour = colour;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_colour);
        p.drawEllipse(rect());
    }

private:
    QColor _colour;
};

} // namespace

StorageInfoCard::StorageInfoCard(QWidget *parent) : QWidget(parent), _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("StorageInfoCard"));
    setMinimumHeight(kMinHeight);
    _layout->setContentsMargins(12, 10, 12, 10);

    _emptyBox = new QWidget(this);
    auto *e = new QVBoxLayout(_emptyBox);
    e->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(_emptyBox);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
    icon->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(QStringLiteral("No storage information"), _emptyBox);
    text->setObjectName(QStringLiteral("storageEmpty"));
    text->setAlignment(Qt::AlignCenter);
    e->addStretch();
    e->addWidget(icon);
    e->addWidget(text);
    e->addStretch();
    _layout->addWidget(_emptyBox);

    _listBox = new QWidget(this);
    auto *v = new QVBoxLayout(_listBox);
    v->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("磁盘信息"), _listBox);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch();
    _rootPercent = new QLabel(_listBox);
    _rootPercent->setObjectName(QStringLiteral("storageRootPercent"));
    header->addWidget(_rootPercent);
    v->addLayout(header);
    _items = new QWidget(_listBox);
    _items->setAutoFillBackground(false);
    _itemsLayout = new QVBoxLayout(_items);
    _itemsLayout->setContentsMargins(0, 0, 0, 0);
    _itemsLayout->setSpacing(2);
    v->addWidget(_items);
    _layout->addWidget(_listBox);
    setData(FileSystemData{});
}

StorageInfoCard::Item StorageInfoCard::_newItem() {
    Item it{};
    it.widget = new QWidget(_items);
    it.widget->setObjectName(QStringLiteral("storageItem"));
    auto *v = new QVBoxLayout(it.widget);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    it.dot = new StorageDot(it.widget);
    row->addWidget(it.dot);
    it.mount = new QLabel(it.widget);
    it.mount->setObjectName(QStringLiteral("storageMount"));
    row->addWidget(it.mount, 1);
    it.sizes = new QLabel(it.widget);
    it.sizes->setObjectName(QStringLiteral("storageSizes"));
    row->addWidget(it.sizes);
    v->addLayout(row);
    it.bar = new StorageUsageBar(it.widget);
    v->addWidget(it.bar);
    _itemsLayout->addWidget(it.widget);
    it.widget->show();
    return it;
}

void StorageInfoCard::_fill(Item &item, const FileSystemInfo &fs) {
    const auto ratio = MonitorTexts::usedRatio(fs.size, fs.available);
    const QColor colour = MonitorTexts::diskColor(ratio);
    item.widget->setProperty("colour", colour.name(QColor::HexRgb).toUpper());
    static_cast<StorageDot *>(item.dot)->setColour(colour);
    item.mount->setText(item.mount->fontMetrics().elidedText(fs.mount, Qt::ElideRight, 160));
    item.mount->setToolTip(fs.mount);
    item.sizes->setText(MonitorTexts::formatKBRounded(fs.size - fs.available) + QStringLiteral(" / ") +
                        MonitorTexts::formatKBRounded(fs.size));
    item.bar->setRatio(ratio.value_or(0.0), colour);
}

void StorageInfoCard::setData(const FileSystemData &data) {
    if (_shown && data == _data) {
        return;
    }
    _shown = true;
    _data = data;
    const auto root = data.getRoot();
    _empty = !root;
    _emptyBox->setVisible(_empty);
    _listBox->setVisible(!_empty);
    if (_empty) {
        return;
    }
    _rootPercent->setText(root->percent);
    const std::size_t n = data.fsSize.size();
    while (_rows.size() > n) {
        delete _rows.back().widget;
        _rows.pop_back();
    }
    while (_rows.size() < n) {
        _rows.push_back(_newItem());
    }
    for (std::size_t i = 0; i < n; ++i) {
        _fill(_rows[i], data.fsSize[i]);
    }
    // From 4 entries on the same rows move into a scrolling area; its position stays across reports.
    auto *list = static_cast<QVBoxLayout *>(_listBox->layout());
    if (n >= 4 && !_scroll) {
        _scroll = new QScrollArea(_listBox);
        _scroll->setObjectName(QStringLiteral("storageScroll"));
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setFixedHeight(kScrollHeight);
        _scroll->viewport()->setAutoFillBackground(false);
        list->removeWidget(_items);
        _scroll->setWidget(_items);
        list->addWidget(_scroll);
        _scroll->show();
    } else if (n < 4 && _scroll) {
        _items = _scroll->takeWidget();
        delete _scroll;
        _scroll = nullptr;
        _items->setParent(_listBox);
        list->addWidget(_items);
        _items->show();
    }
}

QList<QWidget *> StorageInfoCard::items() const {
    QList<QWidget *> out;
    for (const Item &it : _rows) {
        out << it.widget;
    }
    return out;
}

double StorageInfoCard::shownRatio(int i) const { return _rows.at(static_cast<std::size_t>(i)).bar->shown(); }
double StorageInfoCard::ratioFrom(int i) const { return _rows.at(static_cast<std::size_t>(i)).bar->from(); }

void StorageInfoCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = CustomAppTheme::currentColors().onSurface;
    bg.setAlphaF(0.05F);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, bg);
}

} // namespace tolvex
