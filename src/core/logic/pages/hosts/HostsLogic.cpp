#include "core/logic/pages/hosts/HostsLogic.h"

#include <QPointer>

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/http/SyncApi.h"
#include "core/http/UserApi.h"
#include "core/logic/pages/configs/ConfigsLogic.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/logic/pages/hosts/IcmpPing.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "core/logic/stores/user/UserServiceLogic.h"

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
    auto host = hostServiceLogic->getHostById(hostId);
    if (!host) {
        return;
    }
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
        auto ping = _dependencies.pinger(address);
        v = co_await std::move(ping);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Ping error: " + QString::fromUtf8(e.what());
        co_return -1;
    }
    if (self) {
        state.pingResults.set(address, v);
    }
    co_return v;
}

QCoro::Task<> HostsLogic::getClouds() {
    auto reply = co_await UserApi::getClouds();
    if (!reply.dataError.isEmpty()) {
        qDebug().noquote() << "cloud backup list not readable:" << reply.dataError;
    }
    if (reply.data) {
        state.cloudRecords.assign(std::move(*reply.data));
    }
}

QCoro::Task<HostsLogic::CloudRemoval> HostsLogic::removeCloud(QString id) {
    const ServiceReply reply = co_await SyncApi::removeOneSyncById(id);
    co_return CloudRemoval{reply.accepted(), reply.message};
}

} // namespace tolvex
