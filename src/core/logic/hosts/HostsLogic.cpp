/*
 * Connects the hosts page to the services it relies on: opening a terminal for a host, pinging
 * addresses, and listing or removing cloud backups. The constructor fetches the other controllers
 * from the registry, and onInit then uses configsLogic for the update check. Results for the page
 * go into state, and failed requests leave what is there untouched.
 */
#include "core/logic/hosts/HostsLogic.h"

#include <QPointer>

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/http/AnswerEnvelope.h"
#include "core/http/SyncApi.h"
#include "core/http/UserApi.h"
#include "core/logic/configs/ConfigsLogic.h"
#include "core/logic/host/HostServiceLogic.h"
#include "core/logic/hosts/IcmpPing.h"
#include "core/logic/index/IndexLogic.h"
#include "core/logic/menu/MenuLogic.h"
#include "core/logic/user/UserServiceLogic.h"

#include <QDebug>

namespace tolvex {

HostsLogic::Pinger HostsLogic::defaultPinger() {
    return [](QString address) { return IcmpPing::ping(std::move(address)); };
}

HostsLogic::HostsLogic() : HostsLogic(Dependencies{}) {}

HostsLogic::HostsLogic(Dependencies dependencies) : _dependencies(std::move(dependencies)) {
    hostServiceLogic = Registry::put<HostServiceLogic>();
    menuLogic = Registry::put<MenuLogic>();
    indexLogic = Registry::put<IndexLogic>();
    userServiceLogic = Registry::put<UserServiceLogic>();
    // Early, so that its update check can run at start.
    configsLogic = Registry::put<ConfigsLogic>();
}

void HostsLogic::onInit() {
    Controller::onInit();
    startDetached(configsLogic->checkUpdate(false));
}

void HostsLogic::newConnectTerm(const QString &hostId) {
    // Looks in the host list currently loaded. An unknown id ends here, before the menu or the
    // route has changed.
    auto host = hostServiceLogic->getHostById(hostId);
    if (!host) {
        return;
    }
    // The terminal is created before the switch to its page. Without a creator the switch still
    // happens.
    if (_dependencies.createTerm) {
        _dependencies.createTerm(host);
    } else {
        qDebug() << "No terminal page to open" << hostId;
    }
    menuLogic->selectMenu(QStringLiteral("term"));
    indexLogic->navigate(QStringLiteral("/term"));
}

QCoro::Task<int> HostsLogic::getPing(QString address) {
    // The controller may be replaced while a ping is out.
    QPointer<HostsLogic> self(this);
    int v = -1;
    try {
        // The address is not moved into the call because it is needed again below as the key of
        // the result.
        auto ping = _dependencies.pinger(address);
        v = co_await std::move(ping);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Ping error: " + QString::fromUtf8(e.what());
        // A thrown error is returned as -1 but not recorded, so an earlier result for this address
        // stays in pingResults.
        co_return -1;
    }
    // If the controller is gone, only the recording is skipped; the caller still gets the value.
    if (self) {
        state.pingResults.set(address, v);
    }
    co_return v;
}

QCoro::Task<> HostsLogic::getClouds() {
    auto answer = co_await UserApi::getClouds();
    if (!answer || !answer->is_object()) {
        co_return;
    }
    auto data = answer->find("data");
    if (data == answer->end() || !data->is_array()) {
        co_return;
    }
    // Records are gathered here first, so one unreadable item drops the whole answer: if the
    // second of three fails, the shown list stays as it was.
    std::vector<SynV2> records;
    try {
        for (const auto &item : *data) {
            records.push_back(SynV2::fromJson(item));
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "cloud backup list not readable:" << e.what();
        co_return;
    }
    state.cloudRecords.assign(std::move(records));
}

// Only reports success and the message. state.cloudRecords is not changed, so the removed entry
// stays listed until getClouds runs again.
QCoro::Task<HostsLogic::CloudRemoval> HostsLogic::removeCloud(QString id) {
    const HttpService::Answer answer = co_await SyncApi::removeOneSyncById(id);
    co_return CloudRemoval{AnswerEnvelope::succeeded(answer), AnswerEnvelope::message(answer)};
}

} // namespace tolvex
