#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvex {

class TermModel;

// What a key binding of the terminal page can do.
enum class ShortcutAction {
    openHelp,
    copySession,
    nextSession,
    previousSession,
    closeSession,
    copy,
    paste,
    selectAll,
    assistant,
    fontLarger,
    fontSmaller,
};

// The actions of one pane: the name a stored binding uses mapped to its
// action, and the handler bound to each action. The page controller binds the
// actions on sessions and tabs, the pane's view those on its terminal view.
class ShortcutActions {
public:
    using Handler = std::function<QCoro::Task<>(std::shared_ptr<TermModel> session)>;

    // The action of a binding's name ("copy_term", "font_miniSh_term", ...);
    // none for a name no release has stored.
    static std::optional<ShortcutAction> actionNamed(const QString &name);

    // Replaces the action's handler.
    void bind(ShortcutAction action, Handler handler);
    // The handler bound to the action, or null.
    Handler handler(ShortcutAction action) const;
    // Runs the named action for the session: false when the name is unknown
    // or nothing is bound to its action.
    QCoro::Task<bool> run(QString name, std::shared_ptr<TermModel> session) const;

private:
    std::map<ShortcutAction, Handler> _handlers;
};

} // namespace tolvex
