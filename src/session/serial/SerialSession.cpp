#include "session/serial/SerialSession.h"

#include "core/common/util/Task.h"

namespace tolvex {

SerialSession::SerialSession(const TermEnvironment &environment) : _environment(environment) {}

SerialSession::~SerialSession() = default;

SerialLink &SerialSession::ensureLink(SerialLink::Hooks hooks) {
    if (!link) {
        link = std::make_unique<SerialLink>(_environment.serialPorts(), std::move(hooks));
    }
    return *link;
}

void SerialSession::drop() {
    if (link) {
        // The close runs on after the link is gone: it no longer needs the link.
        startDetached(link->close());
        link.reset();
    }
}

QVariantMap SerialSession::portParams(const HostModel &host) {
    QVariantMap params;
    if (host.extraParams && host.extraParams->is_object()) {
        for (const auto &[key, value] : host.extraParams->items()) {
            if (value.is_string()) {
                params.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
            } else if (value.is_number_integer()) {
                params.insert(QString::fromStdString(key), value.get<qint64>());
            } else if (value.is_number()) {
                params.insert(QString::fromStdString(key), static_cast<qint64>(value.get<double>()));
            }
        }
    }
    return params;
}

} // namespace tolvex
