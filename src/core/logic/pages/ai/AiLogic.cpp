#include "core/logic/pages/ai/AiLogic.h"

#include "core/common/util/OneShot.h"
#include "core/common/util/Task.h"
#include "core/http/HttpService.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

namespace tolvex {

AiLogic::AiLogic(QObject *parent) : Controller(parent) {}

void AiLogic::sendMessage(const QString &text) {
    state.messages.append({AiMessage::Role::user, text});
    state.messages.append({AiMessage::Role::assistant, {}});
    state.panelVisible.set(true);
    startDetached(_answer(text, state.messages.size() - 1));
}

void AiLogic::_scrollToBottom() { emit state.scrollToBottomRequested(); }

QCoro::Task<> AiLogic::_waitBeforeRetry() {
    OneShot<> elapsed;
    if (_retryTimer) {
        _retryTimer(kRetryDelayMs, [elapsed] { elapsed.complete(); });
    } else {
        // No context object: the wait must end even when the controller is gone.
        QTimer::singleShot(kRetryDelayMs, [elapsed] { elapsed.complete(); });
    }
    co_await elapsed;
}

QCoro::Task<> AiLogic::_answer(QString question, std::size_t answerIndex) {
    const QPointer<AiLogic> self(this);
    ++_open;
    const auto closed = qScopeGuard([self] {
        if (self) {
            --self->_open;
        }
    });
    const Json body{{"question", question.toStdString()}};
    for (int attempt = 0; attempt <= kMaxRetries; ++attempt) {
        if (attempt > 0 && self) {
            co_await self->_waitBeforeRetry();
        }
        if (!self || !Registry::isRegistered<HttpService>()) {
            co_return;
        }
        bool firstOfAttempt = true;
        // Named, not temporaries of the co_await expression (GCC 12 destroys those twice).
        std::function<void(const QString &)> onEvent = [self, answerIndex, &firstOfAttempt](const QString &data) {
            if (!self || answerIndex >= self->state.messages.size()) {
                return;
            }
            QString piece = data;
            // Every data line ends with a line feed; the last one only ends the
            // event. The ones between data lines are the answer's own (a fence
            // line "```sh" keeps its line end).
            if (piece.endsWith(u'\n')) {
                piece.chop(1);
            }
            const bool replace = std::exchange(firstOfAttempt, false);
            self->state.messages.update([&](std::vector<AiMessage> &items) {
                QString &text = items[answerIndex].text;
                text = replace ? piece : text + piece;
            });
            self->_scrollToBottom();
        };
        QString path = QString::fromLatin1(kStreamPath);
        Json data = body;
        auto stream = httpService().postEventStream(std::move(path), std::move(data), std::move(onEvent));
        const bool ended = co_await std::move(stream);
        if (ended) {
            co_return;
        }
    }
}

} // namespace tolvex
