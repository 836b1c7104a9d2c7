#pragma once

#include "core/common/registry/Controller.h"
#include "core/logic/pages/index/IndexState.h"

#include <QString>

namespace tolvex {

// Switches the main page's workspace page by route name.
class IndexLogic : public Controller {
    Q_OBJECT
public:
    IndexState state;

    // Records the route and, when the navigator exists, replaces its page.
    void navigate(const QString &route);
};

} // namespace tolvex
