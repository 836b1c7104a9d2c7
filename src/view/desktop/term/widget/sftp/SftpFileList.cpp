#include "view/desktop/term/widget/sftp/SftpFileList.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/ColorUtil.h"
#include "core/model/sftp/FileListing.h"
#include "view/desktop/term/widget/monitor/MonitorTexts.h"
#include "view/desktop/term/widget/sftp/SftpIcons.h"
#include "view/desktop/term/widget/sftp/SftpWidgetState.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace tolvex {

SftpFileList::SftpFileList(SftpWidgetState *state, QWidget *parent) : QWidget(parent), _state(state) {
    setObjectName(QStringLiteral("sftpFileList"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void SftpFileList::setItems(std::vector<FileItem> items) {
    _items = std::move(items);
    _pressedRow = -1;
    setMinimumHeight(kRowHeight * static_cast<int>(_items.size()));
    updateGeometry();
    update();
}

int SftpFileList::rowAt(const QPoint &pos) const {
    if (pos.y() < 0 || pos.x() < 0 || pos.x() >= width()) {
        return -1;
    }
    const int row = pos.y() / kRowHeight;
    return row < static_cast<int>(_items.size()) ? row : -1;
}

QRect SftpFileList::rowRect(int row) const { return QRect(0, row * kRowHeight, width(), kRowHeight); }

QSize SftpFileList::sizeHint() const { return QSize(300, kRowHeight * static_cast<int>(_items.size())); }

void SftpFileList::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColorScheme c = CustomAppTheme::currentColors();
    const QColor odd = adjustColorBrightness(c.scaffoldBackground, c.dark ? 1.2 : 0.92);
    QFont nameFont = font();
    nameFont.setBold(true);
    QFont small = font();
    small.setPointSizeF(std::max(7.0, font().pointSizeF() * 0.85));
    const int first = std::max(0, event->rect().top() / kRowHeight);
    const int last = std::min(static_cast<int>(_items.size()) - 1, event->rect().bottom() / kRowHeight);
    for (int i = first; i <= last; ++i) {
        const FileItem &f = _items[static_cast<std::size_t>(i)];
        const QRect r = rowRect(i);
        p.fillRect(r, i % 2 ? odd : c.scaffoldBackground);
        const QColor iconColor = SftpIcons::rowColor(f.type, c.iconColor);
        p.drawPixmap(r.left() + 12, r.top() + (kRowHeight - 20) / 2,
                     SftpIcons::pixmap(SftpIcons::kindOf(f.type), iconColor, 20, devicePixelRatioF()));
        const bool dots = f.name == "." || f.name == "..";
        QString date;
        int dateW = 0;
        if (!dots) {
            date = QStringLiteral("最后修改: ") + FileListing::formatDate(f.modifiedSecs);
            dateW = QFontMetrics(small).horizontalAdvance(date) + 12;
        }
        const QRect text(r.left() + 44, r.top() + 6, std::max(0, r.width() - 44 - dateW - 8), kRowHeight - 12);
        p.setPen(c.onBackground);
        p.setFont(nameFont);
        const QFontMetrics nm(nameFont);
        p.drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                   nm.elidedText(f.displayName(), Qt::ElideMiddle, text.width()));
        p.setFont(small);
        p.setPen(c.hintColor);
        const QString second = f.name == ".." ? QStringLiteral("返回上一级")
                                              : QStringLiteral("文件大小: ") + MonitorTexts::byteSize(f.size);
        p.drawText(QRect(text.left(), text.top() + text.height() / 2, text.width(), text.height() / 2),
                   Qt::AlignLeft | Qt::AlignVCenter, second);
        if (!dots) {
            p.drawText(QRect(r.right() - dateW, r.top(), dateW - 4, kRowHeight), Qt::AlignRight | Qt::AlignVCenter,
                       date);
        }
    }
}

void SftpFileList::mousePressEvent(QMouseEvent *event) {
    const bool secondary =
        event->source() == Qt::MouseEventNotSynthesized && event->buttons() == Qt::MouseButtons(Qt::RightButton);
    const int row = rowAt(event->position().toPoint());
    _pressedRow = event->button() == Qt::LeftButton ? row : -1;
    // The row sees the press first, then the list area.
    if (row >= 0) {
        _state->rightClick = secondary;
        if (secondary) {
            _state->itemMenuOpen = true;
        }
    }
    if (!_state->itemMenuOpen) {
        _state->rightClick = secondary;
    }
}

void SftpFileList::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos);
    if (row >= 0 && _state->rightClick) {
        _state->menuPosition = pos;
        QPointer<SftpWidgetState> state(_state);
        QTimer::singleShot(kItemMenuHoldMs, _state, [state] {
            if (state) {
                state->itemMenuOpen = false;
            }
        });
        emit itemMenuRequested(row, pos);
    } else if (!_state->itemMenuOpen && _state->rightClick) {
        _state->menuPosition = pos;
        emit blankMenuRequested(pos);
    }
    if (event->button() == Qt::LeftButton && !_state->rightClick && row >= 0 && row == _pressedRow) {
        emit activated(row);
    }
    _pressedRow = -1;
}

} // namespace tolvex
