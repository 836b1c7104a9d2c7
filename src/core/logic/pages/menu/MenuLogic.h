#pragma once

#include "core/common/registry/Controller.h"
#include "core/logic/pages/menu/MenuState.h"

#include <QString>

#include <optional>

namespace tolvex {

// The side menu's selection, hover and notice.
class MenuLogic : public Controller {
    Q_OBJECT
public:
    MenuState state;

    void selectMenu(const QString &key) { state.selectedMenu.set(key); }
    void setHover(std::optional<QString> key) { state.hoveredMenu.set(std::move(key)); }
};

} // namespace tolvex
