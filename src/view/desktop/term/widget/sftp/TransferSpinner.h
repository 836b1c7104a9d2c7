#pragma once

#include <QWidget>

class QVariantAnimation;

namespace tolvex {

// The small turning arc of a download that is not done, 18 × 18; it turns
// only while it can be seen.
class TransferSpinner : public QWidget {
    Q_OBJECT
public:
    explicit TransferSpinner(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *_turn = nullptr;
    int _angle = 0;
};

} // namespace tolvex
