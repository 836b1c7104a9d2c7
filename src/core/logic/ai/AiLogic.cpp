#include "core/logic/ai/AiLogic.h"

#include <QPointer>

namespace tolvex {

namespace {
AiLogic::StreamStarter &streamStarter() {
    static AiLogic::StreamStarter starter;
    return starter;
}
} // namespace

AiLogic::AiLogic(QObject *parent) : Controller(parent) {}

void AiLogic::setStreamStarter(StreamStarter starter) { streamStarter() = std::move(starter); }

void AiLogic::sendMessage(const QString &text) {
    state.messages.append({AiMessage::Role::user, text});
    state.messages.append({AiMessage::Role::assistant, {}});
    const std::size_t answerIndex = state.messages.size() - 1;
    state.panelVisible.set(true);
    if (!streamStarter()) {
        return;
    }
    QPointer<AiLogic> self(this);
    streamStarter()(text, [self, answerIndex](const QString &piece) {
        if (!self || answerIndex >= self->state.messages.size()) {
            return;
        }
        self->state.messages.update([&](std::vector<AiMessage> &items) { items[answerIndex].text += piece; });
    });
}

} // namespace tolvex
