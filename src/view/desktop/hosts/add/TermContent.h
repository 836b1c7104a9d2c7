#pragma once

#include <QWidget>

namespace tolvex {

// The tab "终端设置": the host's terminal character set.
class TermContent : public QWidget {
    Q_OBJECT
public:
    explicit TermContent(QWidget *parent = nullptr);
};

} // namespace tolvex
