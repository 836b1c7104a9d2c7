#include "view/desktop/hosts/HostsTable.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/logic/pages/hosts/HostsLogic.h"
#include "view/desktop/hosts/HostsTableModel.h"
#include "view/desktop/hosts/HostsWiring.h"
#include "view/desktop/hosts/add/AddPage.h"
#include "view/common/widget/ClickBurstGuard.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace tolvex {

namespace {

constexpr int kCheckWidth = 30;

// Draws the edit and delete buttons of the actions column.
class ActionsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyledItemDelegate::paint(p, option, index);
        p->save();
        p->setPen(CustomAppTheme::currentColors().primary);
        QFont f = p->font();
        f.setPixelSize(16);
        p->setFont(f);
        const QRect r = option.rect;
        p->drawText(QRect(r.left() + 4, r.top(), 28, r.height()), Qt::AlignCenter, QStringLiteral("✎"));
        p->setPen(QColor(0xFFF44336));
        p->drawText(QRect(r.left() + 36, r.top(), 28, r.height()), Qt::AlignCenter, QStringLiteral("✕"));
        p->restore();
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override {
        const int x = event->pos().x() - option.rect.left();
        if (x < 32) {
            QToolTip::showText(event->globalPos(), QStringLiteral("编辑"), view);
        } else if (x < 68) {
            QToolTip::showText(event->globalPos(), QStringLiteral("删除"), view);
        } else {
            QToolTip::hideText();
        }
        (void)index;
        return true;
    }
};

} // namespace

HostsTable::HostsTable(QWidget *parent)
    : QWidget(parent), _logic(hostsLogic()), _model(new HostsTableModel(this)), _view(new QTableView(this)),
      _batch(new QToolButton(this)) {
    setObjectName(QStringLiteral("HostsTable"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);

    _view->setModel(_model);
    _view->setItemDelegateForColumn(HostsTableModel::colActions, new ActionsDelegate(_view));
    _view->verticalHeader()->hide();
    _view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _view->verticalHeader()->setDefaultSectionSize(50);
    _view->setAlternatingRowColors(true);
    _view->setSelectionMode(QAbstractItemView::NoSelection);
    _view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _view->setShowGrid(false);
    _view->setWordWrap(false);
    _view->setTextElideMode(Qt::ElideRight);
    _view->setMouseTracking(true);
    _view->setFocusPolicy(Qt::NoFocus);
    auto *header = _view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(HostsTableModel::colName, QHeaderView::Fixed);
    header->resizeSection(HostsTableModel::colName, 200);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == HostsTableModel::colAddress) {
            _logic->state.hideAddress.set(!_logic->state.hideAddress());
        } else if (section == HostsTableModel::colPing) {
            _logic->state.pingResults.clear(); // every row pings again
        }
    });
    _restyle();
    // The page stays built across theme switches; its colours must follow.
    CustomAppTheme::watch(this, [this] { _restyle(); });

    connect(_view, &QTableView::entered, this, [this](const QModelIndex &index) {
        const auto host = _model->hostAt(index.row());
        _model->setHoveredHostId(host ? host->id : QString());
    });
    _view->viewport()->installEventFilter(this);

    _batch->setObjectName(QStringLiteral("batchConnect"));
    _batch->setToolTip(QStringLiteral("批量连接"));
    _batch->setText(QStringLiteral("⚡"));
    _batch->setFixedSize(48, 48);
    connect(_batch, &QToolButton::clicked, this, &HostsTable::batchConnect);
    auto syncBatch = [this] {
        _batch->setVisible(_logic->state.selectedHostIds.size() > 0);
        _batch->raise();
    };
    _logic->state.selectedHostIds.watch(this, syncBatch);
    syncBatch();
}

bool HostsTable::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _view->viewport()) {
        if (event->type() == QEvent::Leave) {
            _model->setHoveredHostId(QString());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            const QModelIndex index = _view->indexAt(me->position().toPoint());
            if (index.isValid() && me->button() == Qt::LeftButton) {
                const int x = me->position().toPoint().x() - _view->visualRect(index).left();
                if (index.column() == HostsTableModel::colName && x < kCheckWidth) {
                    return false; // the checkbox ticks itself
                }
                clickCell(index.row(), index.column(), x, me->globalPosition());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HostsTable::clickCell(int row, int column, int xInCell, QPointF globalAt) {
    const auto host = _model->hostAt(row);
    if (!host) {
        return;
    }
    if (column == HostsTableModel::colName && xInCell < kCheckWidth) {
        _logic->state.tick(host->id, !_logic->state.selectedHostIds.contains(host->id));
        return;
    }
    if (column == HostsTableModel::colActions && xInCell < 68) {
        if (xInCell < 32) {
            openHostDialog(host->id);
        } else {
            confirmDelete(host->id);
        }
        return;
    }
    _logic->newConnectTerm(host->id);
    ClickBurstGuard::afterOpeningClick(globalAt);
}

void HostsTable::batchConnect() {
    const QStringList ids = _logic->state.tickedInOrder();
    for (const auto &id : ids) {
        _logic->newConnectTerm(id);
    }
    _logic->state.clearTicks();
}

QDialog *HostsTable::confirmDelete(const QString &hostId) {
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("deleteHostDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("删除主机"));
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("删除主机"), dialog);
    title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;"));
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("是否确定删除主机 ?"), dialog));
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *ok = new QPushButton(QStringLiteral("确定"), dialog);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setStyleSheet(QStringLiteral("color:#F44336;"));
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *hosts = _logic->hostServiceLogic;
    connect(ok, &QPushButton::clicked, dialog, [dialog, hosts, hostId] {
        startDetached(hosts->deleteHost(hostId));
        dialog->accept();
    });
    dialog->setModal(true);
    dialog->open();
    return dialog;
}

void HostsTable::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _placeBatch();
}

QColor HostsTable::headerBand() {
    const AppColorScheme c = CustomAppTheme::currentColors();
    return CustomAppTheme::adjustLightness(c.scaffoldBackground, c.dark ? 0.85 : 0.95);
}

void HostsTable::_restyle() {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QColor alt = c.onSurface;
    alt.setAlphaF(0.04);
    QColor box = c.onSurface;
    box.setAlphaF(0.6);
    // A style sheet on the view leaves its check boxes unstyled (solid squares): draw them here.
    _view->setStyleSheet(QStringLiteral("QTableView{border:none;background:transparent;alternate-background-color:%1;}"
                                        "QHeaderView::section{background:%2;border:none;padding:6px;font-weight:600;}"
                                        "QTableView::indicator{width:14px;height:14px;border-radius:3px;"
                                        "border:1.5px solid %3;background:transparent;}"
                                        "QTableView::indicator:checked{border-color:%4;background:%4;"
                                        "image:url(:/static/img/svg/check_white.svg);}")
                             .arg(CustomAppTheme::css(alt), CustomAppTheme::css(headerBand()), CustomAppTheme::css(box),
                                  CustomAppTheme::css(c.primary)));
    _batch->setStyleSheet(QStringLiteral("QToolButton{border-radius:24px;background:%1;color:white;font-size:20px;}")
                              .arg(CustomAppTheme::css(c.primary)));
}

void HostsTable::_placeBatch() { _batch->move(width() - _batch->width() - 24, height() - _batch->height() - 24); }

} // namespace tolvex
