#pragma once

class QWidget;

namespace tolvex {

// Marks an input field as holding an error (or clears the mark): the
// application's style sheet then draws its border red, 2 wide.
void setInputError(QWidget *field, bool error);

} // namespace tolvex
