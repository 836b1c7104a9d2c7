#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QHBoxLayout;

namespace tolvex {

class FileManager;

// One task of the transfer panel: title, type, kb text (with "等待中" while the
// task waits for its turn), progress bar, the button its status calls for and
// the cancel button. Follows the task's fields.
class TransferRow : public QWidget {
    Q_OBJECT
public:
    TransferRow(std::shared_ptr<FileManager> task, QWidget *parent = nullptr);

    const std::shared_ptr<FileManager> &task() const { return _task; }

private:
    void refresh();
    void rebuildAction();

    std::shared_ptr<FileManager> _task;
    QLabel *_title = nullptr;
    QLabel *_sizes = nullptr;
    QLabel *_waiting = nullptr; // shown while the task waits for its turn
    QLabel *_error = nullptr;
    QProgressBar *_bar = nullptr;
    QHBoxLayout *_actionSlot = nullptr;
    QWidget *_action = nullptr;
    int _actionFor = -100; // the status (failure, waiting) the action button was made for
};

} // namespace tolvex
