#pragma once

#include "core/common/registry/Controller.h"
#include "core/logic/ai/AiState.h"

#include <functional>

namespace tolvex {

// The assistant's controller; registering it only creates its state.
class AiLogic : public Controller {
    Q_OBJECT
public:
    // Streams the answer to a question: call onText for each piece of text as
    // it arrives. Failures are reported inside the panel by the stream itself.
    using StreamStarter = std::function<void(const QString &question, std::function<void(const QString &)> onText)>;

    explicit AiLogic(QObject *parent = nullptr);

    // Appends the question and an empty answer, shows the panel and starts the
    // event stream for the question; returns at once.
    void sendMessage(const QString &text);

    // The cloud account code installs the event-stream client.
    static void setStreamStarter(StreamStarter starter);

    AiState state;
};

} // namespace tolvex
