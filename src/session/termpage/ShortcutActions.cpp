#include "session/termpage/ShortcutActions.h"

#include "session/term/TermModel.h"

#include <utility>

namespace tolvex {

std::optional<ShortcutAction> ShortcutActions::actionNamed(const QString &name) {
    // The names are stored in the "shortcuts" setting: they never change.
    static const std::pair<const char *, ShortcutAction> kNames[] = {
        {"open_help", ShortcutAction::openHelp},
        {"copy_term", ShortcutAction::copySession},
        {"next_term", ShortcutAction::nextSession},
        {"previous_term", ShortcutAction::previousSession},
        {"close_term", ShortcutAction::closeSession},
        {"copy", ShortcutAction::copy},
        {"paste", ShortcutAction::paste},
        {"all_select", ShortcutAction::selectAll},
        {"ai", ShortcutAction::assistant},
        {"font_add_term", ShortcutAction::fontLarger},
        {"font_miniSh_term", ShortcutAction::fontSmaller},
    };
    for (const auto &[text, action] : kNames) {
        if (name == QLatin1String(text)) {
            return action;
        }
    }
    return std::nullopt;
}

void ShortcutActions::bind(ShortcutAction action, Handler handler) { _handlers[action] = std::move(handler); }

ShortcutActions::Handler ShortcutActions::handler(ShortcutAction action) const {
    const auto it = _handlers.find(action);
    return it == _handlers.end() ? Handler() : it->second;
}

QCoro::Task<bool> ShortcutActions::run(QString name, std::shared_ptr<TermModel> session) const {
    const std::optional<ShortcutAction> action = actionNamed(name);
    // A copy: the handler may rebind the table while it runs.
    const Handler h = action ? handler(*action) : Handler();
    if (!h) {
        co_return false;
    }
    co_await h(std::move(session));
    co_return true;
}

} // namespace tolvex
