#include "view/desktop/term/TermWidget.h"

// Placeholder until the session view lands.

namespace tolvex {

TermWidget::TermWidget(int index, QWidget *parent) : QWidget(parent), _index(index) {}
TermWidget::~TermWidget() = default;

} // namespace tolvex
