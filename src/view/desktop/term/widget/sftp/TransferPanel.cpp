#include "view/desktop/term/widget/sftp/TransferPanel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvex {

TransferPanel::TransferPanel(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    _count = new QLabel(this);
    layout->addWidget(_count);
    _rows = new QVBoxLayout;
    layout->addLayout(_rows);
    layout->addStretch(1);
}

TransferPanel::~TransferPanel() = default;

void TransferPanel::rebuild() {}

} // namespace tolvex
