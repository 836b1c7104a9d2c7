#pragma once

#include <QCursor>
#include <QWidget>

#include <memory>

namespace tolvex {

class HostModel;

// One host of the list (objectName "hostCard"); a press connects.
class FastConnectionRow : public QWidget {
    Q_OBJECT
public:
    FastConnectionRow(std::shared_ptr<HostModel> host, QWidget *parent = nullptr);
    const std::shared_ptr<HostModel> &host() const { return _host; }
    // Shows the connecting bar on the application window and opens the
    // session; the rest of the click burst ending at globalAt reaches nothing.
    void connectHost(QPointF globalAt = QCursor::pos());

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::shared_ptr<HostModel> _host;
    bool _hovered = false;
};

} // namespace tolvex
