#pragma once

#include <QWidget>

namespace tolvex {

// Shown instead of the table while no host is stored.
class HostEmpty : public QWidget {
    Q_OBJECT
public:
    explicit HostEmpty(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tolvex
