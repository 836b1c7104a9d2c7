#pragma once

#include <QWidget>

namespace tolvex {

// Shown in place of the terminal while the right panel slides: a terminal
// icon over the words "终端区".
class TransitionPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit TransitionPlaceholder(QWidget *parent = nullptr);
};

} // namespace tolvex
