#include "core/logic/pages/hosts/AddLogic.h"

#include "core/common/registry/Registry.h"
#include "core/logic/stores/certificate/CertificateServiceLogic.h"
#include "core/common/util/AutoSyncCloud.h"
#include "core/common/util/Toast.h"
#include "core/logic/stores/group/GroupServiceLogic.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/logic/pages/hosts/HostsLogic.h"

#include <QRegularExpression>
#include <QUuid>

namespace tolvex {

namespace {

const QString kCheckTitle = QStringLiteral("参数校验异常");

} // namespace

AddLogic::AddLogic() {
    groupServiceLogic = Registry::put<GroupServiceLogic>();
    hostServiceLogic = Registry::put<HostServiceLogic>();
    certificateServiceLogic = Registry::put<CertificateServiceLogic>();
}

std::optional<qint64> AddLogic::parseInt(const QString &text) {
    static const QRegularExpression dec(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^[+-]?0[xX]([0-9a-fA-F]+)$"));
    bool ok = false;
    if (dec.match(text).hasMatch()) {
        const qint64 v = text.toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(v) : std::nullopt;
    }
    if (const auto m = hex.match(text); m.hasMatch()) {
        const qint64 v = m.captured(1).toLongLong(&ok, 16);
        if (!ok) {
            return std::nullopt;
        }
        return text.startsWith(QLatin1Char('-')) ? -v : v;
    }
    return std::nullopt;
}

void AddLogic::edit() {
    if (state.id().isEmpty()) {
        return;
    }
    auto host = hostServiceLogic->getHostById(state.id());
    if (!host) {
        return;
    }
    const int kind = int(host->hostType.value_or(HostModel::Ssh));
    state.hostType.set(kind);
    state.name.set(host->name);
    state.order.set(QString::number(host->order.value_or(0)));
    state.remark.set(host->remark.value_or(QString()));
    state.groupId.set(host->groupId);
    state.encoding.set(host->encoding);
    if (host->jumpHostIds) {
        state.jumpHostIds.update([&](auto &ids) {
            for (const auto &id : *host->jumpHostIds) {
                ids.push_back(id);
            }
        });
    }
    if (host->lastConnection) {
        state.lastConnection.set(host->lastConnection);
    }
    if (!groupServiceLogic->getGroupById(state.groupId())) {
        state.groupId.set(QStringLiteral("default"));
    }
    if (kind != HostModel::Serial) {
        state.ipAddress.set(host->ipAddress);
        state.port.set(QString::number(host->port));
        state.username.set(host->username);
        state.password.set(host->password.value_or(QString()));
        state.certificateId.set(host->certificateId.value_or(QString()));
        state.connectionType.set(int(host->connectionType));
    } else {
        const auto &extra = host->extraParams;
        QString comPort;
        QString baud = QStringLiteral("115200");
        if (extra && extra->is_object()) {
            if (auto it = extra->find("comPort"); it != extra->end() && it->is_string()) {
                comPort = QString::fromStdString(it->get<std::string>());
            }
            if (auto it = extra->find("baudRate"); it != extra->end() && it->is_number_integer()) {
                baud = QString::number(it->get<std::int64_t>());
            }
        }
        state.comPort.set(comPort);
        state.baudRate.set(baud);
    }
}

QCoro::Task<> AddLogic::saveHost(bool connect) {
    if (_saving) {
        co_return;
    }
    const int kind = state.hostType();
    QString name = state.name().trimmed();
    const auto order = parseInt(state.order());
    const QString remark = state.remark();
    const QString encoding = state.encoding();
    const bool editing = !state.id().isEmpty();
    const QString id = editing ? state.id() : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString address = state.ipAddress().trimmed();
    QString portText = state.port().trimmed();
    QString user = state.username().trimmed();
    const QString password = state.password().trimmed();
    const QString certificateId = state.certificateId();
    const int authKind = state.connectionType();
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();

    if (kind == HostModel::Ssh) {
        if (address.isEmpty()) {
            showToastFlat(kCheckTitle, QStringLiteral("请输入IP地址"), ToastKind::error);
            co_return;
        }
        if (user.isEmpty()) {
            user = QStringLiteral("root");
        }
        if (portText.isEmpty()) {
            portText = QStringLiteral("22");
        }
        if (name.isEmpty()) {
            name = address;
        }
        if (authKind == 1 && certificateId.isEmpty()) {
            showToastFlat(kCheckTitle, QStringLiteral("请选择您的证书"), ToastKind::error);
            co_return;
        }
    } else if (kind == HostModel::Serial) {
        const QString comPort = state.comPort().trimmed();
        const QString baudText = state.baudRate().trimmed();
        if (comPort.isEmpty() || baudText.isEmpty()) {
            showToastFlat(kCheckTitle, QStringLiteral("请输入串口号和波特率"), ToastKind::error);
            co_return;
        }
        extra["comPort"] = comPort.toStdString();
        extra["baudRate"] = parseInt(baudText).value_or(115200);
    }

    auto host = std::make_shared<HostModel>();
    host->id = id;
    host->ipAddress = address;
    host->port = parseInt(portText).value_or(22);
    host->groupId = state.groupId();
    host->username = user;
    host->password = password;
    host->name = name;
    host->remark = remark;
    host->lastConnection = state.lastConnection();
    host->order = order;
    host->connectionType = authKind;
    host->encoding = encoding;
    host->syncStatus = 0;
    host->certificateId = certificateId;
    host->version = 1;
    host->connectStatus = 0;
    host->jumpHostIds = QStringList(state.jumpHostIds().begin(), state.jumpHostIds().end());
    host->hostType = kind;
    host->extraParams = extra;

    _saving = true;
    try {
        if (editing) {
            co_await hostServiceLogic->updateHost(host);
            autoSyncCloud();
        } else {
            co_await hostServiceLogic->addHost(host);
        }
    } catch (...) {
        _saving = false;
        throw;
    }
    _saving = false;
    if (connect) {
        Registry::put<HostsLogic>()->newConnectTerm(id);
    }
    auto close = closeDialog; // closing may delete this controller
    if (close) {
        close();
    }
}

} // namespace tolvex
