#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace tolvex {

class FileManager;
class TransferRow;

// The transfer panel over TermState::transferQueue: a header with the task
// count, clear-finished and close buttons, and one row per task.
class TransferPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kBlurRadius = 5;

    explicit TransferPanel(QWidget *parent = nullptr);
    ~TransferPanel() override;

    // The page under the panel as last taken and blurred (for tests).
    const QImage &backdrop() const { return _blurred; }

signals:
    void closeRequested(); // the panel's close button: the file manager slides it away

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    // Takes the page under the panel (the parent without it) and blurs it;
    // again whenever the panel is shown, moved or resized.
    void _retakeBackdrop();
    QImage _blurred;

    QLabel *_count = nullptr;
    QVBoxLayout *_rows = nullptr;
};

} // namespace tolvex
