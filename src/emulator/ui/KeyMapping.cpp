#include "emulator/ui/KeyMapping.h"

#include <QKeyEvent>

#include <unordered_map>

namespace tolvex::emu {

namespace {

using K = TerminalKey;

const std::unordered_map<int, TerminalKey> &mainKeys() {
    static const std::unordered_map<int, TerminalKey> map = [] {
        std::unordered_map<int, TerminalKey> m = {
            {Qt::Key_Return, K::enter},
            {Qt::Key_Enter, K::numpadEnter},
            {Qt::Key_Escape, K::escape},
            {Qt::Key_Backspace, K::backspace},
            {Qt::Key_Tab, K::tab},
            // Shift+Tab arrives as its own key; the Shift modifier still comes with it.
            {Qt::Key_Backtab, K::tab},
            {Qt::Key_Space, K::space},
            {Qt::Key_Insert, K::insert},
            {Qt::Key_Delete, K::deleteKey},
            {Qt::Key_Home, K::home},
            {Qt::Key_End, K::end},
            {Qt::Key_PageUp, K::pageUp},
            {Qt::Key_PageDown, K::pageDown},
            {Qt::Key_Up, K::arrowUp},
            {Qt::Key_Down, K::arrowDown},
            {Qt::Key_Left, K::arrowLeft},
            {Qt::Key_Right, K::arrowRight},
            {Qt::Key_Minus, K::minus},
            // Shift+- on most layouts; Ctrl+_ must send US like Ctrl+-.
            {Qt::Key_Underscore, K::minus},
            {Qt::Key_Equal, K::equal},
            {Qt::Key_BracketLeft, K::bracketLeft},
            {Qt::Key_BracketRight, K::bracketRight},
            {Qt::Key_Backslash, K::backslash},
            {Qt::Key_Semicolon, K::semicolon},
            {Qt::Key_Apostrophe, K::quote},
            {Qt::Key_QuoteLeft, K::backquote},
            {Qt::Key_Comma, K::comma},
            {Qt::Key_Period, K::period},
            {Qt::Key_Slash, K::slash},
            {Qt::Key_CapsLock, K::capsLock},
            {Qt::Key_NumLock, K::numLock},
            {Qt::Key_ScrollLock, K::scrollLock},
            {Qt::Key_Print, K::printScreen},
            {Qt::Key_Pause, K::pause},
            {Qt::Key_Menu, K::contextMenu},
            {Qt::Key_Shift, K::shift},
            {Qt::Key_Control, K::control},
            {Qt::Key_Alt, K::alt},
            {Qt::Key_AltGr, K::altRight},
            {Qt::Key_Meta, K::meta},
            {Qt::Key_Super_L, K::superKey},
            {Qt::Key_Super_R, K::superKey},
            {Qt::Key_Hyper_L, K::hyper},
            {Qt::Key_Hyper_R, K::hyper},
            {Qt::Key_Help, K::help},
            {Qt::Key_Select, K::select},
            {Qt::Key_Undo, K::undo},
            {Qt::Key_Redo, K::redo},
            {Qt::Key_Cut, K::cut},
            {Qt::Key_Copy, K::copy},
            {Qt::Key_Paste, K::paste},
            {Qt::Key_Find, K::find},
            {Qt::Key_Cancel, K::abort},
            {Qt::Key_Open, K::open},
            {Qt::Key_Close, K::close},
            {Qt::Key_Save, K::save},
            {Qt::Key_Printer, K::print},
            {Qt::Key_PowerOff, K::power},
            {Qt::Key_Suspend, K::suspend},
            {Qt::Key_Sleep, K::sleep},
            {Qt::Key_WakeUp, K::wakeUp},
            {Qt::Key_LogOff, K::logOff},
            {Qt::Key_VolumeMute, K::audioVolumeMute},
            {Qt::Key_VolumeUp, K::audioVolumeUp},
            {Qt::Key_VolumeDown, K::audioVolumeDown},
            {Qt::Key_MediaPlay, K::mediaPlay},
            {Qt::Key_MediaPause, K::mediaPause},
            {Qt::Key_MediaTogglePlayPause, K::mediaPlayPause},
            {Qt::Key_MediaStop, K::mediaStop},
            {Qt::Key_MediaRecord, K::mediaRecord},
            {Qt::Key_MediaNext, K::mediaTrackNext},
            {Qt::Key_MediaPrevious, K::mediaTrackPrevious},
            {Qt::Key_MediaLast, K::mediaLast},
            {Qt::Key_Eject, K::eject},
            {Qt::Key_Search, K::browserSearch},
            {Qt::Key_HomePage, K::browserHome},
            {Qt::Key_Back, K::browserBack},
            {Qt::Key_Forward, K::browserForward},
            {Qt::Key_Stop, K::browserStop},
            {Qt::Key_Refresh, K::browserRefresh},
            {Qt::Key_Favorites, K::browserFavorites},
            {Qt::Key_ZoomIn, K::zoomIn},
            {Qt::Key_ZoomOut, K::zoomOut},
            {Qt::Key_Reply, K::mailReply},
            {Qt::Key_MailForward, K::mailForward},
            {Qt::Key_Send, K::mailSend},
            {Qt::Key_LaunchMail, K::launchMail},
            {Qt::Key_Calendar, K::launchCalendar},
            {Qt::Key_ScreenSaver, K::launchScreenSaver},
            {Qt::Key_MonBrightnessUp, K::brightnessUp},
            {Qt::Key_MonBrightnessDown, K::brightnessDown},
            {Qt::Key_Kana_Shift, K::kanaMode},
            {Qt::Key_Henkan, K::convert},
            {Qt::Key_Muhenkan, K::nonConvert},
            {Qt::Key_Hangul, K::lang1},
            {Qt::Key_Hangul_Hanja, K::lang2},
            {Qt::Key_Katakana, K::lang3},
            {Qt::Key_Hiragana, K::lang4},
            {Qt::Key_Zenkaku_Hankaku, K::lang5},
            {Qt::Key_yen, K::intlYen},
        };
        for (int i = 0; i < 26; ++i)
            m.emplace(Qt::Key_A + i, TerminalKey(int(K::keyA) + i));
        for (int i = 0; i < 10; ++i)
            m.emplace(Qt::Key_0 + i, TerminalKey(int(K::digit0) + i));
        for (int i = 0; i < 24; ++i)
            m.emplace(Qt::Key_F1 + i, TerminalKey(int(K::f1) + i));
        return m;
    }();
    return map;
}

std::optional<TerminalKey> keypadKey(int qtKey) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return TerminalKey(int(K::numpad0) + (qtKey - Qt::Key_0));
    switch (qtKey) {
    case Qt::Key_Period: return K::numpadDecimal;
    case Qt::Key_Slash: return K::numpadDivide;
    case Qt::Key_Asterisk: return K::numpadMultiply;
    case Qt::Key_Minus: return K::numpadSubtract;
    case Qt::Key_Plus: return K::numpadAdd;
    case Qt::Key_Enter:
    case Qt::Key_Return: return K::numpadEnter;
    case Qt::Key_Equal: return K::numpadEqual;
    case Qt::Key_Comma: return K::numpadComma;
    case Qt::Key_ParenLeft: return K::numpadParenLeft;
    case Qt::Key_ParenRight: return K::numpadParenRight;
    case Qt::Key_Clear: return K::numpadClear;
    default: return std::nullopt;
    }
}

} // namespace

std::optional<TerminalKey> keyToTerminalKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::KeypadModifier) {
        if (auto k = keypadKey(qtKey))
            return k;
        // Keypad navigation keys (NumLock off) act as the main ones.
    }
    // Ctrl+@, Ctrl+^ and Ctrl+? are typed with Shift on their keys (2, 6 and
    // / on most layouts). Only with Control alone: AltGr, which Windows reports
    // as Control and Alt, types these characters on other layouts.
    if ((modifiers & (Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier) {
        switch (qtKey) {
        case Qt::Key_At: return K::digit2;
        case Qt::Key_AsciiCircum: return K::digit6;
        case Qt::Key_Question: return K::slash;
        default: break;
        }
    }
    const auto &m = mainKeys();
    auto it = m.find(qtKey);
    if (it == m.end())
        return std::nullopt;
    return it->second;
}

std::optional<TerminalKey> keyToTerminalKey(const QKeyEvent &event) {
    return keyToTerminalKey(event.key(), event.modifiers());
}

} // namespace tolvex::emu
