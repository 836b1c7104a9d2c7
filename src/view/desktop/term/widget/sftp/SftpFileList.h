#pragma once

#include "core/model/sftp/FileItem.h"

#include <QWidget>

#include <vector>

namespace tolvex {

class SftpWidgetState;

// The rows of the listing, painted: icon, bold name, size (or "返回上一级"
// for ".."), date at the right, alternating backgrounds. It applies the
// press rules of the state: a press of the secondary button alone marks the
// press, a row takes it before the list area, and the release opens the
// row's menu or, when no row took it, the blank-area menu.
class SftpFileList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kItemMenuHoldMs = 100; // blocks the blank-area menu after a row's

    SftpFileList(SftpWidgetState *state, QWidget *parent = nullptr);

    void setItems(std::vector<FileItem> items);
    const std::vector<FileItem> &items() const { return _items; }
    // The row under a point of this widget, -1 for none.
    int rowAt(const QPoint &pos) const;
    QRect rowRect(int row) const;
    QSize sizeHint() const override;

signals:
    void activated(int row);                            // a primary tap on a row
    void itemMenuRequested(int row, const QPoint &pos); // pos in this widget
    void blankMenuRequested(const QPoint &pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    SftpWidgetState *_state;
    std::vector<FileItem> _items;
    int _pressedRow = -1;
};

} // namespace tolvex
