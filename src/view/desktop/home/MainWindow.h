#pragma once

#include <QWidget>

#include <functional>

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

    // Puts the window's content in place (the window takes ownership).
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }

    // While set, a close request runs this instead of closing.
    void setCloseInterceptor(std::function<void()> interceptor) { _closeInterceptor = std::move(interceptor); }
    bool holdsBackClose() const { return static_cast<bool>(_closeInterceptor); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *_content = nullptr;
    std::function<void()> _closeInterceptor;
};

} // namespace tolvex
