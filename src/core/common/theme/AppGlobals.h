#pragma once

#include "core/common/reactive/Observable.h"

#include <QString>

namespace tolvex {

// Process-wide values that views rebuild from; created on first use and kept
// until the process ends.

// Application brightness: 1 dark, 0 light. Written by ThemeColorController.
Rx<int> &mainThemeModel();

// Path of the window background image; "" means none.
Rx<QString> &backGroundImg();

// Transparency of the window's own background in percent (0..100).
Rx<int> &backGroundOpa();

} // namespace tolvex
