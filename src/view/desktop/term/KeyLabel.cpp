#include "view/desktop/term/KeyLabel.h"

#include <QEvent>
#include <QHash>
#include <QKeyEvent>

namespace tolvex {

namespace {

const QHash<int, QString> &namedKeys() {
    static const QHash<int, QString> names = [] {
        QHash<int, QString> n{
            // Shift+Tab arrives as Backtab: it is still the Tab key.
            {Qt::Key_Tab, "Tab"},
            {Qt::Key_Backtab, "Tab"},
            {Qt::Key_Return, "Enter"},
            {Qt::Key_Enter, "Numpad Enter"},
            {Qt::Key_Escape, "Escape"},
            {Qt::Key_Backspace, "Backspace"},
            {Qt::Key_Delete, "Delete"},
            {Qt::Key_Insert, "Insert"},
            {Qt::Key_Home, "Home"},
            {Qt::Key_End, "End"},
            {Qt::Key_PageUp, "Page Up"},
            {Qt::Key_PageDown, "Page Down"},
            {Qt::Key_Up, "Arrow Up"},
            {Qt::Key_Down, "Arrow Down"},
            {Qt::Key_Left, "Arrow Left"},
            {Qt::Key_Right, "Arrow Right"},
            {Qt::Key_Space, "Space"},
            {Qt::Key_CapsLock, "Caps Lock"},
            {Qt::Key_NumLock, "Num Lock"},
            {Qt::Key_ScrollLock, "Scroll Lock"},
            {Qt::Key_Print, "Print Screen"},
            {Qt::Key_Pause, "Pause"},
            {Qt::Key_Menu, "Context Menu"},
            {Qt::Key_Shift, "Shift"},
            {Qt::Key_Control, "Control"},
            {Qt::Key_Alt, "Alt"},
            {Qt::Key_AltGr, "Alt Graph"},
            {Qt::Key_Meta, "Meta"},
            {Qt::Key_Super_L, "Meta"},
            {Qt::Key_Super_R, "Meta"},
            {Qt::Key_Help, "Help"},
            {Qt::Key_Clear, "Clear"},
            {Qt::Key_VolumeUp, "Audio Volume Up"},
            {Qt::Key_VolumeDown, "Audio Volume Down"},
            {Qt::Key_VolumeMute, "Audio Volume Mute"},
            {Qt::Key_MediaPlay, "Media Play"},
            {Qt::Key_MediaStop, "Media Stop"},
            {Qt::Key_MediaNext, "Media Track Next"},
            {Qt::Key_MediaPrevious, "Media Track Previous"},
        };
        for (int i = 0; i < 35; ++i) {
            n.insert(Qt::Key_F1 + i, QStringLiteral("F%1").arg(i + 1));
        }
        return n;
    }();
    return names;
}

} // namespace

QString keyLabel(int qtKey) {
    if (auto it = namedKeys().constFind(qtKey); it != namedKeys().constEnd()) {
        return *it;
    }
    // Printable keys carry their Unicode value (letters as upper case).
    if (qtKey > 0x20 && qtKey < 0x01000000 && qtKey != Qt::Key_unknown) {
        const char32_t code = static_cast<char32_t>(qtKey);
        const QString text = QString::fromUcs4(&code, 1);
        if (text.at(0).isPrint()) {
            return text.toUpper();
        }
    }
    return {};
}

QString recordedKeyLabel(int qtKey) {
    const QString label = keyLabel(qtKey);
    return label.isEmpty() ? QString::number(static_cast<quint32>(qtKey), 16).toUpper() : label;
}

HeldModifiers heldModifiers(Qt::KeyboardModifiers modifiers) {
    return {modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier),
            modifiers.testFlag(Qt::AltModifier)};
}

const ShortcutModel *matchShortcut(const QKeyEvent &event, const std::vector<ShortcutModel> &list) {
    if (event.type() != QEvent::KeyPress) {
        return nullptr;
    }
    const QString label = keyLabel(event.key());
    const HeldModifiers held = heldModifiers(event.modifiers());
    if (const ShortcutModel *m = isShortcutPressed(label, held, list)) {
        return m;
    }
    // With Shift held, a US keyboard reports "=" and "-" as the characters
    // they type; bindings name the key.
    if (held.shift) {
        if (label == QLatin1String("+")) {
            return isShortcutPressed(QStringLiteral("="), held, list);
        }
        if (label == QLatin1String("_")) {
            return isShortcutPressed(QStringLiteral("-"), held, list);
        }
        return nullptr;
    }
    // Ctrl+= still enlarges the font beside Ctrl+Shift+=: no shell program
    // needs it and users have learnt it.
    if (label == QLatin1String("=") && held.ctrl && !held.alt) {
        for (const auto &s : list) {
            if (s.name == QLatin1String("font_add_term") && s.targetKey == QLatin1String("=") && s.isCtrlEnabled &&
                s.isShiftEnabled && !s.isAltEnabled) {
                return &s;
            }
        }
    }
    return nullptr;
}

} // namespace tolvex
