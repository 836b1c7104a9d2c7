#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvex {

// Runs work once a window has painted its first frame, so start-up work that
// the first frame does not need stays off the time to a visible window. A
// window that is never painted (started hidden or minimised) gets the work
// after kLatestMs; without a window it runs on the next turn of the loop.
class FirstFrame : public QObject {
    Q_OBJECT
public:
    static constexpr int kLatestMs = 2000;

    static void then(QWidget *window, QObject *context, std::function<void()> work);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FirstFrame(QWidget *window, QObject *context, std::function<void()> work);
    void run();

    QPointer<QWidget> _window;
    QPointer<QObject> _context;
    std::function<void()> _work;
};

} // namespace tolvex
