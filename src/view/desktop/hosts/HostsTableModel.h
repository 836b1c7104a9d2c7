#pragma once

#include "core/model/HostModel.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QSet>

#include <memory>
#include <vector>

namespace tolvex {

class HostsLogic;
class GroupServiceLogic;
class HostServiceLogic;

// The listed hosts. Views ask only for rows on screen, so pings start only
// for hosts that come into view.
class HostsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colName, colAddress, colRemark, colLastConnection, colPing, colGroup, colActions, colCount };

    explicit HostsTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Lists again from the store with the current filter and keyword.
    void reload();
    std::shared_ptr<HostModel> hostAt(int row) const;
    void setHoveredHostId(const QString &id);
    QString hoveredHostId() const { return _hovered; }

    // The ping cell's text and colour for a stored value.
    static QString pingText(int v);
    static QColor pingColor(int v, const QColor &normal);

private:
    void _startPing(const QString &address) const;

    HostServiceLogic *_hosts;
    HostsLogic *_logic;
    GroupServiceLogic *_groups;
    std::vector<std::shared_ptr<HostModel>> _rows;
    QString _hovered;
    mutable QSet<QString> _pending;
};

} // namespace tolvex
