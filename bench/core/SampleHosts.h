#pragma once

#include "core/model/HostModel.h"

#include <memory>

namespace tolvex::bench {

// A saved host as users keep them: password, remark, order, UTF-8.
inline std::shared_ptr<HostModel> sampleHost(int i) {
    auto h = std::make_shared<HostModel>();
    h->id = QStringLiteral("8c2f6a4e-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    h->ipAddress = QStringLiteral("192.168.%1.%2").arg(i / 256).arg(i % 256);
    h->groupId = QStringLiteral("default");
    h->username = QStringLiteral("root");
    h->password = QStringLiteral("password-%1").arg(i);
    h->name = QStringLiteral("server %1").arg(i);
    h->remark = QStringLiteral("rack %1").arg(i % 12);
    h->order = i;
    h->encoding = QStringLiteral("utf-8");
    return h;
}

} // namespace tolvex::bench
