#include "view/desktop/setting/HighlightSettingsPage.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/highlight/HighlightServiceLogic.h"
#include "session/highlight/KeywordRules.h"
#include "view/common/widget/NewDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace tolvex {

namespace {

constexpr int kHighlightDot = 20;

QPixmap highlightDot(const QColor &color) {
    QPixmap p(kHighlightDot, kHighlightDot);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, kHighlightDot, kHighlightDot));
    return p;
}

} // namespace

HighlightSettingsPage::HighlightSettingsPage(QWidget *parent) : QWidget(parent) {
    _store = Registry::obtain<HighlightServiceLogic>();
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("自定义高亮设置"));
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    title->setFont(f);
    layout->addWidget(title);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    _listLayout = new QVBoxLayout(list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    // Floats over the list's lower end corner.
    _add = new QPushButton(QStringLiteral("+"), this);
    _add->setToolTip(QStringLiteral("添加高亮"));
    _add->setFixedSize(48, 48);
    _add->setStyleSheet(QStringLiteral("border-radius: 24px; font-size: 22px; background: #55A9D3; color: white;"));
    connect(_add, &QPushButton::clicked, this, [this] { showAddDialog(); });

    _store->state->highlights.watch(this, [this] { _rebuild(); });
    _rebuild();
}

QColor HighlightSettingsPage::dotColor(const QString &text) {
    const std::optional<std::uint32_t> argb = KeywordRules::parseColor(text);
    if (!argb) {
        return QColor(Qt::gray);
    }
    return QColor::fromRgba(*argb);
}

void HighlightSettingsPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _add->move(width() - _add->width() - 16, height() - _add->height() - 16);
    _add->raise();
}

void HighlightSettingsPage::_rebuild() {
    while (QLayoutItem *item = _listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _rows.clear();
    for (const auto &rule : _store->state->highlights.items()) {
        auto *box = new QWidget;
        auto *row = new QHBoxLayout(box);
        Row r{rule};
        r.dot = new QLabel;
        r.dot->setPixmap(highlightDot(dotColor(rule->color)));
        r.dot->setFixedSize(kHighlightDot, kHighlightDot);
        auto *texts = new QVBoxLayout;
        r.title = new QLabel(rule->name);
        r.subtitle = new QLabel(rule->regex);
        r.subtitle->setStyleSheet(QStringLiteral("color: grey;"));
        texts->addWidget(r.title);
        texts->addWidget(r.subtitle);
        r.menu = new QToolButton;
        r.menu->setText(QStringLiteral("⋮"));
        r.menu->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(r.menu);
        menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; }"));
        QAction *edit = menu->addAction(QStringLiteral("编辑"));
        edit->setData(QStringLiteral("edit"));
        QAction *remove = menu->addAction(QStringLiteral("删除"));
        remove->setData(QStringLiteral("delete"));
        r.menu->setMenu(menu);
        connect(edit, &QAction::triggered, this, [this, rule] { showEditDialog(rule); });
        connect(remove, &QAction::triggered, this, [this, rule] { startDetached(deleteHighlight(rule->id)); });
        row->addWidget(r.dot);
        row->addLayout(texts, 1);
        row->addWidget(r.menu);
        _listLayout->addWidget(box);
        _rows.push_back(r);
    }
    _listLayout->addStretch(1);
}

HighlightRuleDialog *HighlightSettingsPage::_open(HighlightRuleDialog *dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    HighlightServiceLogic *store = _store;
    connect(dialog, &QDialog::accepted, dialog,
            [store, dialog] { startDetached(store->addHighlight(dialog->rule())); });
    dialog->open();
    return dialog;
}

HighlightRuleDialog *HighlightSettingsPage::showAddDialog() { return _open(new HighlightRuleDialog(nullptr, this)); }

HighlightRuleDialog *HighlightSettingsPage::showEditDialog(const std::shared_ptr<HighlightModel> &rule) {
    return _open(new HighlightRuleDialog(rule, this));
}

QCoro::Task<> HighlightSettingsPage::deleteHighlight(QString id) {
    auto deleting = _store->deleteHighlight(std::move(id));
    co_await deleting;
}

QDialog *showHighlightSettings(int height) { return showNewDialog(true, new HighlightSettingsPage, 500, height); }

} // namespace tolvex
