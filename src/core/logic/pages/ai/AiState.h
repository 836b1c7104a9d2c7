#pragma once

#include "core/common/reactive/Observable.h"

#include <QObject>
#include <QString>

namespace tolvex {

struct AiMessage {
    enum class Role { user, assistant };
    Role role = Role::user;
    QString text;

    bool operator==(const AiMessage &) const = default;
};

// The assistant panel's observable state.
class AiState : public QObject {
    Q_OBJECT
public:
    static constexpr const char16_t *kGreeting = u"欢迎使用 Tolvex 大模型！我可以帮您解答问题。";

    explicit AiState(QObject *parent = nullptr) : QObject(parent) {
        messages.append({AiMessage::Role::assistant, QString::fromUtf16(kGreeting)});
    }

    Rx<bool> panelVisible{false}; // the floating panel is shown
    Rx<bool> dockedRight{false};  // the panel sits at the right-hand side
    RxList<AiMessage> messages;   // the conversation, oldest first, the greeting at its start

signals:
    // The message list should scroll to its end (after an answer grew).
    void scrollToBottomRequested();
};

} // namespace tolvex
