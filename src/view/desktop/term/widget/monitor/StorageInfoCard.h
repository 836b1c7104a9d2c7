#pragma once

#include "core/model/supervisory_models/FileSystemData.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvex {

// The disk card: a row per mounted file system with its used share, or the
// empty state when the report has no root file system.
class StorageUsageBar;

// The disk card: a row per mounted file system with its used share, or the
// empty state when the report has no root file system. A new report updates
// the rows in place: the list keeps its scroll position and each bar glides
// from the share it showed.
class StorageInfoCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollHeight = 180; // from 4 entries on, the items scroll
    static constexpr int kMinHeight = 100;

    explicit StorageInfoCard(QWidget *parent = nullptr);
    void setData(const FileSystemData &data);

    bool showsEmptyState() const { return _empty; }
    QScrollArea *scrollArea() const { return _scroll; }
    // The row widgets, in report order.
    QList<QWidget *> items() const;
    // The share row i's bar draws now, and where its last change started.
    double shownRatio(int i) const;
    double ratioFrom(int i) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    struct Item {
        QWidget *widget;
        QWidget *dot;
        QLabel *mount;
        QLabel *sizes;
        StorageUsageBar *bar;
    };
    Item _newItem();
    void _fill(Item &item, const FileSystemInfo &fs);

    FileSystemData _data;
    bool _shown = false;
    QVBoxLayout *_layout;
    QWidget *_emptyBox;
    QWidget *_listBox;
    QLabel *_rootPercent;
    QWidget *_items;
    QVBoxLayout *_itemsLayout;
    QScrollArea *_scroll = nullptr;
    std::vector<Item> _rows;
    bool _empty = true;
};

} // namespace tolvex
