#pragma once

#include "core/common/reactive/Observable.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace tolvex {

// The side menu's state: the selected and the hovered entry, and the notice.
class MenuState {
public:
    Rx<QString> selectedMenu{QStringLiteral("hosts")};
    Rx<std::optional<QString>> hoveredMenu;
    // The newest notice of the service: "id", "title", "content", "url".
    Rx<std::optional<QVariantMap>> notice;
};

} // namespace tolvex
