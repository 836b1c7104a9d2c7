#pragma once

#include "core/common/registry/Controller.h"
#include "core/logic/pages/command/CommandViewState.h"
#include "core/model/command/CommandGroupModel.h"
#include "core/model/command/CommandModel.h"
#include "core/model/command_market/CommandMarketClassModel.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace tolvex {

class CommandServiceLogic;

// The snippet panel's controller, shared by the panel, its editor and its
// send dialog. Its state outlives the panel: the group entered survives
// closing the panel and switching sessions. Everything runs on the UI thread.
class CommandLogic : public Controller {
public:
    // The market categories the share flow offers (the service's list, without
    // the market page's own filter entries).
    using CategorySource = std::function<QCoro::Task<QList<CommandMarketClassModel>>()>;
    struct Dependencies {
        CategorySource categories = marketCategories();
        // Called after a successful share; by default a market page already
        // open reloads its page.
        std::function<void()> shared = reloadOpenMarket();
    };
    static CategorySource marketCategories();
    static std::function<void()> reloadOpenMarket();

    CommandLogic();
    explicit CommandLogic(Dependencies dependencies);

    CommandViewState state;

    // The one instance, registered for the whole run on first use.
    static CommandLogic *instance();
    // The command store, registered for the whole run when it is missing.
    static CommandServiceLogic *store();

    void changeAddSelectedTab(int index) { state.tabIndex = index; }
    // Shows the group's commands; "0" with an empty name returns to the root.
    QCoro::Task<> enterGroup(QString id, QString name);
    QCoro::Task<> reloadEnteredGroup();

    // A new group (editing none) or a rename; the name is taken as typed.
    QCoro::Task<> saveGroup(std::shared_ptr<CommandGroupModel> editing, QString name);
    // False, and nothing deleted, while the group still holds commands.
    bool deleteGroup(const QString &id);

    // Adds a command (editCommand none) or updates the edited one, then shows
    // the entered group again.
    QCoro::Task<> saveCommand(QString name, QString code, QString groupId);

    // Toasts when logged out and answers false; the share flow stops there.
    bool canShare() const;
    // POST /command; true when the service took it, and the stored command is
    // then marked shared. A refusal shows its message, a lost request says so;
    // both answer false.
    QCoro::Task<bool> shareCommand(std::shared_ptr<CommandModel> command, qint64 classId);
    // Logged in: deletes locally and shows the entered group again; a command
    // that was shared is then withdrawn from the market, and a withdrawal the
    // service does not take is reported. The local deletion stands.
    QCoro::Task<> deleteCommand(std::shared_ptr<CommandModel> command);

    QCoro::Task<QList<CommandMarketClassModel>> categories() const { return _dependencies.categories(); }

private:
    Dependencies _dependencies;

    // The stored command's sharing marker set, so that its deletion withdraws it.
    QCoro::Task<> markShared(QString id);
};

} // namespace tolvex
