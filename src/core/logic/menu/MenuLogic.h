#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace tolvex {

class MenuState {
public:
    Rx<QString> selectedMenu{QStringLiteral("hosts")};
    Rx<std::optional<QString>> hoveredMenu;
    // The newest notice of the service: "id", "title", "content", "url".
    Rx<std::optional<QVariantMap>> notice;
};

// The side menu's selection, hover and notice.
class MenuLogic : public Controller {
    Q_OBJECT
public:
    MenuState state;

    void selectMenu(const QString &key) { state.selectedMenu.set(key); }
    void setHover(std::optional<QString> key) { state.hoveredMenu.set(std::move(key)); }
};

} // namespace tolvex
