#include "view/desktop/term/ShortcutKeyField.h"

#include "core/common/theme/CustomAppTheme.h"
#include "session/termpage/TermLogic.h"
#include "view/desktop/term/KeyLabel.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvex {

const ShortcutModel *ShortcutKeyField::binding() const {
    const auto &list = _logic->state.shortcuts;
    return _index >= 0 && static_cast<std::size_t>(_index) < list.size() ? &list.at(static_cast<std::size_t>(_index))
                                                                         : nullptr;
}

ShortcutKeyField::ShortcutKeyField(TermLogic *logic, int index, QWidget *parent)
    : QWidget(parent), _logic(logic), _index(index) {
    setObjectName(QStringLiteral("shortcutKey"));
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
}

QString ShortcutKeyField::text() const {
    const auto *b = binding();
    return !b || b->targetKey.isEmpty() ? QStringLiteral("None") : b->targetKey.toUpper();
}

bool ShortcutKeyField::event(QEvent *e) {
    switch (e->type()) {
    case QEvent::KeyPress: {
        // Tab included: handled here before focus navigation sees it.
        auto *key = static_cast<QKeyEvent *>(e);
        if (const auto *b = binding()) {
            ShortcutModel edited = *b;
            edited.targetKey = recordedKeyLabel(key->key());
            _logic->updateShortcutModel(_index, edited);
        }
        e->accept();
        return true;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: e->accept(); return true;
    case QEvent::FocusIn:
    case QEvent::FocusOut: update(); break;
    default: break;
    }
    return QWidget::event(e);
}

void ShortcutKeyField::mousePressEvent(QMouseEvent *) { setFocus(Qt::MouseFocusReason); }

void ShortcutKeyField::paintEvent(QPaintEvent *) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    QColor bg = c.onSurface;
    bg.setAlphaF(0.06F);
    p.fillPath(path, bg);
    QColor edge = hasFocus() ? c.primary : c.onSurface;
    if (!hasFocus()) {
        edge.setAlphaF(0.2F);
    }
    p.setPen(QPen(edge, hasFocus() ? 2 : 1));
    p.drawPath(path);
    QFont f = font();
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c.onSurface);
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace tolvex
