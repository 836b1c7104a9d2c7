#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include "view/desktop/home/ConfirmOverlay.h"

namespace tolvex {

class HomeServices;

// Asks before the window closes; on "确定" runs the cloud upload first when
// "sync_time" is 1, then ends the process with code 0.
class CloseFlow : public QObject {
    Q_OBJECT
public:
    CloseFlow(QWidget *host, HomeServices *services);

    // The window's close request: shows the question (once).
    void request();
    ConfirmOverlay *dialog() const { return _dialog; }

    // What "确定" runs.
    QCoro::Task<> confirmed();

private:
    QWidget *_host;
    HomeServices *_services;
    QPointer<ConfirmOverlay> _dialog;
    bool _closing = false;
};

} // namespace tolvex
