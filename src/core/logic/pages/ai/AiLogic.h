#pragma once

#include "core/common/registry/Controller.h"
#include "core/logic/pages/ai/AiState.h"

#include <QCoroTask>

#include <functional>

namespace tolvex {

// The assistant's controller; registering it only creates its state.
class AiLogic : public Controller {
    Q_OBJECT
public:
    static constexpr const char *kStreamPath = "/ai";
    // A failed answer stream is sent again this long after the failure,
    // at most kMaxRetries times for one question.
    static constexpr int kRetryDelayMs = 5000;
    static constexpr int kMaxRetries = 3;

    // Runs then after ms; tests replace the timer to run retries at once.
    using RetryTimer = std::function<void(int ms, std::function<void()> then)>;

    explicit AiLogic(QObject *parent = nullptr);

    // Appends the question and an empty answer, shows the panel and starts the
    // event stream for the question through the shared service client; returns
    // at once. Each event's text goes to this question's own answer, and a
    // retry replaces what the failed attempt had delivered.
    void sendMessage(const QString &text);

    // Asks the panel to scroll its list to the end.
    void _scrollToBottom();

    void setRetryTimer(RetryTimer timer) { _retryTimer = std::move(timer); }
    // True while an answer stream is open or waits for its retry.
    bool answering() const { return _open > 0; }

    AiState state;

private:
    QCoro::Task<> _answer(QString question, std::size_t answerIndex);
    QCoro::Task<> _waitBeforeRetry();

    RetryTimer _retryTimer;
    int _open = 0;
};

} // namespace tolvex
