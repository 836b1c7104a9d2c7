#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/logic/pages/command_market/CommandMarketState.h"

#include <QCoroTask>
#include <QString>

namespace tolvex {

class CommandServiceLogic;
class UserServiceLogic;

// The command market's controller, registered run-long by the market page or
// the command panel, whichever comes first; onInit loads page 1 and the
// categories then. UI thread only. `loading` is the one guard: a page load
// asked for during another is dropped, the filter values it set stay.
class CommandMarketLogic : public Controller {
    Q_OBJECT
public:
    // How a download or a withdrawal ended.
    enum class Outcome {
        done,
        refused,  // the service answered without success
        noAnswer, // the request failed or the answer was not an envelope
        skipped,  // nothing to do (already downloaded)
    };

    CommandMarketLogic();

    CommandMarketState state;
    // The record list's scroll position, kept while the page is away.
    Rx<int> scrollController{0};
    UserServiceLogic *userServiceLogic = nullptr;
    CommandServiceLogic *commandServiceLogic = nullptr;

    void onInit() override;

    QCoro::Task<> loadCommandMarketClass();
    // The market's categories; on any failure the toast "失败" and an empty list.
    static QCoro::Task<QList<CommandMarketClassModel>> fetchClasses();
    // Loads page `current` with the present filters into records and total.
    QCoro::Task<> loadMoreCommandMarket();
    // Ignored outside 1..totalPages; empties the list first.
    void jumpToPage(int page);
    void selectByClassId(qint64 id);
    void searchCommandMarket(const QString &text);

    // Stores the record as a new local command in the root group, then tells
    // the service; the local command stays whatever the service answers. A
    // refused download shows the service's message; a lost request says so.
    QCoro::Task<Outcome> downloadCommand(CommandMarketModel record);
    // Withdraws an own record, named by its syncCommandId; reloads the page on
    // success and reports any failure.
    QCoro::Task<Outcome> removeCommand(CommandMarketModel record);
};

} // namespace tolvex
