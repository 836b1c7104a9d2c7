#pragma once

#include "core/model/supervisory_models/FileSystemData.h"

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace tolvex {

// The disk card: a row per mounted file system with its used share, or the
// empty state when the report has no root file system.
class StorageInfoCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollHeight = 180; // from 4 entries on, the items scroll
    static constexpr int kMinHeight = 100;

    explicit StorageInfoCard(QWidget *parent = nullptr);
    void setData(const FileSystemData &data);

    bool showsEmptyState() const { return _empty; }
    QScrollArea *scrollArea() const { return _scroll; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVBoxLayout *_layout;
    QWidget *_body = nullptr;
    QScrollArea *_scroll = nullptr;
    bool _empty = true;
};

} // namespace tolvex
