#include "view/desktop/term/ShortcutWidget.h"

#include "core/common/theme/CustomAppTheme.h"
#include "session/term/TermLogic.h"
#include "view/desktop/term/KeyLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvex {

namespace {
constexpr int kMargin = 16;
constexpr int kCellWidth = (ShortcutWidget::kWidth - 2 * kMargin - ShortcutWidget::kSpacingAcross) / 2;
constexpr int kCellHeight = kCellWidth / 4;
constexpr int kToggleSize = 48;

const ShortcutModel *bindingAt(TermLogic *logic, int index) {
    const auto &list = logic->state.shortcuts;
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? &list.at(static_cast<std::size_t>(index))
                                                                        : nullptr;
}
} // namespace

ShortcutKeyField::ShortcutKeyField(TermLogic *logic, int index, QWidget *parent)
    : QWidget(parent), _logic(logic), _index(index) {
    setObjectName(QStringLiteral("shortcutKey"));
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kToggleSize);
}

QString ShortcutKeyField::text() const {
    const auto *b = bindingAt(_logic, _index);
    return !b || b->targetKey.isEmpty() ? QStringLiteral("None") : b->targetKey.toUpper();
}

bool ShortcutKeyField::event(QEvent *e) {
    switch (e->type()) {
    case QEvent::KeyPress: {
        // Tab included: handled here before focus navigation sees it.
        auto *key = static_cast<QKeyEvent *>(e);
        if (const auto *b = bindingAt(_logic, _index)) {
            ShortcutModel edited = *b;
            edited.targetKey = recordedKeyLabel(key->key());
            _logic->updateShortcutModel(_index, edited);
        }
        e->accept();
        return true;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        e->accept();
        return true;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    default:
        break;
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

ShortcutCell::ShortcutCell(TermLogic *logic, int index, QWidget *parent)
    : QWidget(parent), _logic(logic), _index(index) {
    setObjectName(QStringLiteral("shortcutCell"));
    setFixedSize(kCellWidth, kCellHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    const char *labels[3] = {"Ctrl", "Shift", "Alt"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(labels[i]), this);
        b->setObjectName(QStringLiteral("toggle") + QString::fromLatin1(labels[i]));
        b->setFixedSize(kToggleSize, kToggleSize);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b);
        _toggles[i] = b;
        connect(b, &QPushButton::clicked, this, [this, i] {
            const auto *current = bindingAt(_logic, _index);
            if (!current) {
                return;
            }
            ShortcutModel edited = *current;
            bool &flag = i == 0 ? edited.isCtrlEnabled : i == 1 ? edited.isShiftEnabled : edited.isAltEnabled;
            flag = !flag;
            _logic->updateShortcutModel(_index, edited);
        });
    }
    _key = new ShortcutKeyField(logic, index, this);
    row->addWidget(_key, 1);
    column->addLayout(row);
    _description = new QLabel(this);
    _description->setObjectName(QStringLiteral("shortcutDescription"));
    _description->setStyleSheet(QStringLiteral("font-size:13px;"));
    column->addWidget(_description);
    column->addStretch(1);
    refresh();
}

void ShortcutCell::refresh() {
    const auto *b = bindingAt(_logic, _index);
    if (!b) {
        return;
    }
    const bool on[3] = {b->isCtrlEnabled, b->isShiftEnabled, b->isAltEnabled};
    for (int i = 0; i < 3; ++i) {
        _toggles[i]->setChecked(on[i]);
        _toggles[i]->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;"
                                                  "padding:0;font-size:11px;font-weight:600;}")
                                       .arg(on[i] ? QStringLiteral("#2B64F6") : QStringLiteral("#1E1F22")));
    }
    _description->setText(b->description);
    _key->update();
}

ShortcutWidget::ShortcutWidget(TermLogic *logic, QWidget *parent) : QWidget(parent), _logic(logic) {
    setObjectName(QStringLiteral("ShortcutWidget"));
    setFixedWidth(kWidth);
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(kMargin, 0, kMargin, 0);
    setAttribute(Qt::WA_TranslucentBackground);
    _grid->setHorizontalSpacing(kSpacingAcross);
    _grid->setVerticalSpacing(kSpacingDown);
    _grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // An edit shows at once, whoever else rebuilds the overlay.
    _logic->state.shortcuts.watch(this, [this] { rebuild(); });
    rebuild();
}

void ShortcutWidget::rebuild() {
    const int n = static_cast<int>(_logic->state.shortcuts.size());
    while (_cells.size() > n) {
        ShortcutCell *cell = _cells.takeLast();
        _grid->removeWidget(cell);
        cell->hide();
        cell->deleteLater();
    }
    while (_cells.size() < n) {
        const int i = static_cast<int>(_cells.size());
        auto *cell = new ShortcutCell(_logic, i, this);
        _grid->addWidget(cell, i / 2, i % 2);
        _cells << cell;
    }
    for (auto *cell : _cells) {
        cell->refresh();
    }
    const int rows = (n + 1) / 2;
    setFixedHeight(rows > 0 ? rows * kCellHeight + (rows - 1) * kSpacingDown : 0);
}

} // namespace tolvex
