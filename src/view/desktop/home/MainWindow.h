#pragma once

#include <QWidget>

namespace tolvex {

// The top-level window: frameless and translucent; the home page inside draws
// its own caption buttons, drag strip and resize border.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 1300;
    static constexpr int kHeight = 800;
    static constexpr int kMinWidth = 1200;
    static constexpr int kMinHeight = 800;

    explicit MainWindow(QWidget *parent = nullptr);

    // Centres the window on its screen.
    void centre();
};

} // namespace tolvex
