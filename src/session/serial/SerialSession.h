#pragma once

#include "core/model/HostModel.h"
#include "session/TermEnvironment.h"
#include "session/serial/SerialLink.h"

#include <QVariantMap>

#include <memory>

namespace tolvex {

// A serial host's side of a session: its link (the port with its reader),
// made with the environment's port factory and opened with the parameters
// of the host record. Event loop only.
class SerialSession {
public:
    explicit SerialSession(const TermEnvironment &environment);
    ~SerialSession();

    std::unique_ptr<SerialLink> link;

    // The link, made with `hooks` when there is none.
    SerialLink &ensureLink(SerialLink::Hooks hooks);
    // The connection is released: the port closes in its own time, the link goes now.
    void drop();

    // The host record's "extraParams" as the link takes them: texts and whole
    // numbers as they are, other numbers cut to whole ones.
    static QVariantMap portParams(const HostModel &host);

private:
    const TermEnvironment &_environment;
};

} // namespace tolvex
