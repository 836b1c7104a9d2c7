#pragma once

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
    explicit TransferPanel(QWidget *parent = nullptr);
    ~TransferPanel() override;

signals:
    void closeRequested(); // the panel's close button: the file manager slides it away

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    QLabel *_count = nullptr;
    QVBoxLayout *_rows = nullptr;
};

} // namespace tolvex
