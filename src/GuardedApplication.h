#pragma once

#include <QApplication>

namespace tolvex {

// The application object: an error thrown inside any event handler (a button's
// slot, a timer) is logged instead of ending the process.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace tolvex
