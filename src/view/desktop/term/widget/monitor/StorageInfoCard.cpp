#include "view/desktop/term/widget/monitor/StorageInfoCard.h"

#include "core/common/theme/CustomAppTheme.h"
#include "view/desktop/term/widget/monitor/MonitorTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvex {

namespace {

// The used share of one file system; a change of the share eases out.
class StorageUsageBar : public QWidget {
public:
    StorageUsageBar(double ratio, QColor colour, QWidget *parent) : QWidget(parent), _colour(std::move(colour)) {
        setObjectName(QStringLiteral("storageBar"));
        setFixedHeight(6);
        _anim.setDuration(500);
        _anim.setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _shown = v.toDouble();
            update();
        });
        _anim.setStartValue(0.0);
        _anim.setEndValue(std::clamp(ratio, 0.0, 1.0));
        _anim.start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor track = CustomAppTheme::currentColors().onSurface;
        track.setAlphaF(0.1F);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 3, 3);
        p.fillPath(path, track);
        // Held to the bar: a size of 0 or more space free than the size draws nothing or a full bar.
        const double w = std::clamp(_shown, 0.0, 1.0) * width();
        if (w > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(0, 0, w, height()), 3, 3);
            p.fillPath(fill, _colour);
        }
    }

private:
    QColor _colour;
    double _shown = 0;
    QVariantAnimation _anim;
};

class StorageDot : public QWidget {
public:
    StorageDot(QColor colour, QWidget *parent) : QWidget(parent), _colour(std::move(colour)) { setFixedSize(8, 8); }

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

QWidget *storageItem(const FileSystemInfo &fs, QWidget *parent) {
    auto *item = new QWidget(parent);
    item->setObjectName(QStringLiteral("storageItem"));
    const auto ratio = MonitorTexts::usedRatio(fs.size, fs.available);
    const QColor colour = MonitorTexts::diskColor(ratio);
    item->setProperty("colour", colour.name(QColor::HexRgb).toUpper());
    auto *v = new QVBoxLayout(item);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new StorageDot(colour, item));
    auto *mount = new QLabel(item);
    mount->setObjectName(QStringLiteral("storageMount"));
    mount->setText(mount->fontMetrics().elidedText(fs.mount, Qt::ElideRight, 160));
    mount->setToolTip(fs.mount);
    row->addWidget(mount, 1);
    auto *sizes = new QLabel(MonitorTexts::formatKBRounded(fs.size - fs.available) + QStringLiteral(" / ") +
                                 MonitorTexts::formatKBRounded(fs.size),
                             item);
    sizes->setObjectName(QStringLiteral("storageSizes"));
    row->addWidget(sizes);
    v->addLayout(row);
    v->addWidget(new StorageUsageBar(ratio.value_or(0.0), colour, item));
    return item;
}

} // namespace

StorageInfoCard::StorageInfoCard(QWidget *parent) : QWidget(parent), _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("StorageInfoCard"));
    setMinimumHeight(kMinHeight);
    _layout->setContentsMargins(12, 10, 12, 10);
    setData(FileSystemData{});
}

void StorageInfoCard::setData(const FileSystemData &data) {
    if (_body) {
        _body->hide();
        _body->deleteLater();
        _body = nullptr;
        _scroll = nullptr;
    }
    const auto root = data.getRoot();
    _empty = !root;
    _body = new QWidget(this);
    auto *v = new QVBoxLayout(_body);
    v->setContentsMargins(0, 0, 0, 0);
    if (_empty) {
        auto *icon = new QLabel(_body);
        icon->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
        icon->setAlignment(Qt::AlignCenter);
        auto *text = new QLabel(QStringLiteral("No storage information"), _body);
        text->setObjectName(QStringLiteral("storageEmpty"));
        text->setAlignment(Qt::AlignCenter);
        v->addStretch();
        v->addWidget(icon);
        v->addWidget(text);
        v->addStretch();
    } else {
        auto *header = new QHBoxLayout;
        auto *title = new QLabel(QStringLiteral("磁盘信息"), _body);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        header->addWidget(title);
        header->addStretch();
        auto *percent = new QLabel(root->percent, _body);
        percent->setObjectName(QStringLiteral("storageRootPercent"));
        header->addWidget(percent);
        v->addLayout(header);
        auto *items = new QWidget;
        auto *list = new QVBoxLayout(items);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(2);
        for (const FileSystemInfo &fs : data.fsSize) {
            list->addWidget(storageItem(fs, items));
        }
        if (data.fsSize.size() >= 4) {
            _scroll = new QScrollArea(_body);
            _scroll->setObjectName(QStringLiteral("storageScroll"));
            _scroll->setFrameShape(QFrame::NoFrame);
            _scroll->setWidgetResizable(true);
            _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            _scroll->setFixedHeight(kScrollHeight);
            _scroll->viewport()->setAutoFillBackground(false);
            items->setAutoFillBackground(false);
            _scroll->setWidget(items);
            v->addWidget(_scroll);
        } else {
            items->setParent(_body);
            v->addWidget(items);
        }
    }
    _layout->addWidget(_body);
    _body->show();
}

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
