#pragma once

#include <QAbstractButton>

namespace tolvex {

// An on/off switch: a rounded track with a knob; a click toggles it.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {40, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tolvex
