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
    explicit AiState(QObject *parent = nullptr) : QObject(parent) {}

    Rx<bool> panelVisible{false};   // the floating panel is shown
    Rx<bool> dockedRight{false};    // the panel sits at the right-hand side
    RxList<AiMessage> messages;     // the conversation, oldest first
};

} // namespace tolvex
