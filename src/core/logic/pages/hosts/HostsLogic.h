#pragma once

#include "core/common/registry/Controller.h"
#include "core/logic/pages/hosts/HostsState.h"
#include "core/model/HostModel.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace tolvex {

class ConfigsLogic;
class HostServiceLogic;
class IndexLogic;
class MenuLogic;
class UserServiceLogic;

// The hosts page's controller and the application's entry for opening a
// session on a saved host.
class HostsLogic : public Controller {
    Q_OBJECT
public:
    // Opens a session for the host in the main pane without waiting (the
    // terminal page's TermLogic::createTerm(host, PaneIndex::Main)).
    using CreateTerm = std::function<void(std::shared_ptr<HostModel> host)>;
    // One echo to an address: milliseconds, or -1 without reply.
    using Pinger = std::function<QCoro::Task<int>(QString address)>;

    struct Dependencies {
        CreateTerm createTerm; // empty: no terminal page to open sessions in
        Pinger pinger = defaultPinger();
    };
    static Pinger defaultPinger(); // ICMP echo

    HostsLogic();
    explicit HostsLogic(Dependencies dependencies);

    HostsState state;
    HostServiceLogic *hostServiceLogic = nullptr;
    MenuLogic *menuLogic = nullptr;
    IndexLogic *indexLogic = nullptr;
    UserServiceLogic *userServiceLogic = nullptr;
    ConfigsLogic *configsLogic = nullptr;

    // Runs the silent update check, once per run.
    void onInit() override;

    void newConnectTerm(const QString &hostId);
    // The ping facility, for callers that keep their own results.
    const Pinger &pinger() const { return _dependencies.pinger; }
    // Pings once, records the result under the address; -1 without reply.
    QCoro::Task<int> getPing(QString address);
    // Refreshes cloudRecords from the service; keeps them when the request fails.
    QCoro::Task<> getClouds();

    // Whether the service deleted a cloud backup, and its message when it did not.
    struct CloudRemoval {
        bool removed = false;
        QString message;
    };
    // Asks the service to delete one cloud backup; the list is not refreshed.
    static QCoro::Task<CloudRemoval> removeCloud(QString id);

private:
    Dependencies _dependencies;
};

} // namespace tolvex
