#pragma once

#include <QColor>
#include <QPointer>
#include <QCursor>
#include <QWidget>

class QDialog;
class QTableView;
class QToolButton;

namespace tolvex {

class HostsLogic;
class HostsTableModel;

// The hosts table: seven columns, rows built as they come into view, a
// floating batch-connect button while hosts are ticked.
class HostsTable : public QWidget {
    Q_OBJECT
public:
    explicit HostsTable(QWidget *parent = nullptr);

    HostsTableModel *model() const { return _model; }
    QTableView *view() const { return _view; }
    QToolButton *batchButton() const { return _batch; }

    // What a click on a cell does: tick, connect, edit or delete. The rest of
    // a click burst that connects reaches nothing (globalAt: where it ended).
    void clickCell(int row, int column, int xInCell, QPointF globalAt = QCursor::pos());
    // Connects the ticked hosts in ticking order and clears the ticks.
    void batchConnect();
    // The confirmation of a row's delete button; deletes on "确定".
    QDialog *confirmDelete(const QString &hostId);
    // The header row's band: a little darker than the page background.
    static QColor headerBand();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _placeBatch();
    void _restyle();

    HostsLogic *_logic;
    HostsTableModel *_model;
    QTableView *_view;
    QToolButton *_batch;
};

} // namespace tolvex
