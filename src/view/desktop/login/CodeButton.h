#pragma once

#include "core/logic/pages/login/LoginLogic.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace tolvex {

// The "获取验证码" button beside a code field: it asks the service to mail a
// code to its address and then stays disabled while it counts down. The first
// countdown of a button counts from 120, every later one from 60. The timer is
// a child of the button, so it stops when the page goes.
class CodeButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kFirstCountdown = 120;
    static constexpr int kLaterCountdown = 60;
    static constexpr int kDefaultTickMs = 1000;

    using Request = std::function<QCoro::Task<LoginLogic::CodeOutcome>(QString address)>;

    // address gives the text of the address field when pressed.
    CodeButton(std::function<QString()> address, Request request, QWidget *parent = nullptr);

    void setTickInterval(int ms) { _timer->setInterval(ms); }
    int tickInterval() const { return _timer->interval(); }

    bool counting() const { return _counting; }
    int countdown() const { return _countdown; }
    QTimer *timer() const { return _timer; }

signals:
    // After each tick has been applied.
    void ticked();

private:
    void _press();
    void _tick();
    void _render();

    std::function<QString()> _address;
    Request _request;
    bool _counting = false;
    int _countdown = kFirstCountdown;
    QTimer *_timer;
};

} // namespace tolvex
