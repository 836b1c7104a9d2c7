/*
 * Runs a button through three states: idle, waiting for the request, and counting down. One flag
 * covers the last two, so the button is disabled from the press until a refusal or the end of the
 * countdown, while the timer starts only once the code was sent.
 */
#include "view/desktop/login/CodeButton.h"

#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"

namespace tolvex {

CodeButton::CodeButton(std::function<QString()> address, Request request, QWidget *parent)
    : QPushButton(parent), _address(std::move(address)), _request(std::move(request)), _timer(new QTimer(this)) {
    setObjectName(QStringLiteral("codeButton"));
    _timer->setInterval(kDefaultTickMs);
    connect(_timer, &QTimer::timeout, this, &CodeButton::_tick);
    connect(this, &QPushButton::clicked, this, &CodeButton::_press);
    _render();
}

void CodeButton::_press() {
    if (_counting) {
        return;
    }
    const QString address = _address ? _address() : QString();
    if (address.isEmpty()) {
        showToastFlat(QStringLiteral("获取失败"), QStringLiteral("请输入邮箱"), ToastKind::error, 3000);
        return;
    }
    _counting = true;
    _render();
    // The lambda captures nothing because its closure dies at the end of this statement;
    // parameters are copied into the coroutine and survive the wait.
    startDetached([](QPointer<CodeButton> self, Request request, QString address) -> QCoro::Task<> {
        const LoginLogic::CodeOutcome outcome = co_await request(address);
        if (!self) {
            co_return; // the page closed while the request ran
        }
        if (outcome == LoginLogic::CodeOutcome::sent) {
            self->_timer->start();
        } else {
            // Refused or unanswered: usable again at once, the countdown kept.
            self->_counting = false;
            self->_render();
        }
    }(QPointer<CodeButton>(this), _request, address));
}

void CodeButton::_tick() {
    // Zero is shown for one full tick before the button returns, so a countdown from 120 takes 121
    // ticks and one from 60 takes 61.
    if (_countdown <= 0) {
        _counting = false;
        _countdown = kLaterCountdown;
        _timer->stop();
    } else {
        --_countdown;
    }
    _render();
    emit ticked();
}

void CodeButton::_render() {
    setEnabled(!_counting);
    setText(_counting ? QString::number(_countdown) + QStringLiteral(" 秒后重试") : QStringLiteral("获取验证码"));
}

} // namespace tolvex
