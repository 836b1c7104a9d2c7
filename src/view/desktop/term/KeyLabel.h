#pragma once

#include "core/model/shortcut/ShortcutModel.h"

#include <QString>
#include <Qt>

#include <vector>

class QKeyEvent;

namespace tolvex {

// The label a shortcut binding stores for a key: a character key gives its
// character in upper case ("C", "=", "-"); any other key its English name
// ("Tab", "Enter", "F1", "Arrow Up", "Page Down", ...); "" when it has neither.
QString keyLabel(int qtKey);

// What the shortcut editor records for a key: its label, or its numeric id in
// upper-case hexadecimal when it has none.
QString recordedKeyLabel(int qtKey);

HeldModifiers heldModifiers(Qt::KeyboardModifiers modifiers);

// The first binding the key press matches, or null (key presses and repeats
// only; Meta and the lock keys are not consulted).
const ShortcutModel *matchShortcut(const QKeyEvent &event, const std::vector<ShortcutModel> &list);

} // namespace tolvex
