#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/util/DateTime.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvex {

// The host dialog's form. Text fields are the input fields' texts; the views
// write them as the user types.
class AddState {
public:
    Rx<QString> id;
    Rx<int> hostType{0};
    Rx<QString> groupId{QStringLiteral("default")};
    Rx<QString> name;
    Rx<QString> order;
    Rx<QString> ipAddress;
    Rx<QString> port;
    Rx<int> connectionType{0};
    Rx<QString> username;
    Rx<QString> password;
    Rx<QString> certificateId;
    Rx<QString> comPort;
    Rx<QString> baudRate;
    Rx<QString> remark;
    Rx<QString> encoding{QStringLiteral("utf-8")};
    RxList<QString> jumpHostIds;
    Rx<std::optional<DateTime>> lastConnection;
};

} // namespace tolvex
