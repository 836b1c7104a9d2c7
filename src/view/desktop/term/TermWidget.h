#pragma once

#include "core/common/reactive/Observable.h"
#include "core/model/config_models/ConfigItem.h"
#include "core/model/shortcut_command/ShortcutCommand.h"
#include "emulator/ui/TerminalTheme.h"
#include "emulator/ui/TerminalView.h"

#include <QCoroTask>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace tolvex {

class AiLogic;
class CommandHintPopup;
class ConfigServiceLogic;
class DisconnectedCard;
class HighlightState;
class TermLogic;
class TermModel;
class TermState;
class TerminalContainer;

// The view of one pane of the terminal page: the pane's current session in a
// terminal view, with shortcuts, command hints, reconnect on Enter, cd
// tracking, right click, copy on select, font changes and highlighting.
class ConfirmOverlay;

class TermWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHintRowHeight = 54;
    static constexpr int kHintMaxHeight = 216;
    static constexpr int kHintPopupWidth = 280;
    static constexpr double kMinFontSize = 6;
    static constexpr double kMaxFontSize = 72;

    explicit TermWidget(int index, QWidget *parent = nullptr); // 0 main, 1 split
    ~TermWidget() override;

    int index() const { return _index; }

    // View state.
    Rx<QString> &nowKey;
    RxList<ShortcutCommandPtr> hints;
    Rx<QString> commandInput;
    Rx<int> selectedIndex{-1};
    Rx<QPoint> popupOffset{QPoint(0, 0)};
    Rx<std::optional<QSize>> terminalAreaSize;
    Rx<bool> aiLoading{false};

    TermLogic *termLogic = nullptr;
    TermState *termState = nullptr;
    AiLogic *aiLogic = nullptr;
    ConfigServiceLogic *configServiceLogic = nullptr;
    HighlightState *highlightState = nullptr;

    // The session shown: the pane map's entry under nowKey, or null.
    std::shared_ptr<TermModel> session() const;
    emu::TerminalView *terminalView() const { return _view; }
    CommandHintPopup *hintPopup() const { return _popup; }
    QWidget *transitionPlaceholder() const { return _placeholder; }
    DisconnectedCard *disconnectedCard() const { return _card; }
    // The right-click menu while it is open.
    QMenu *clickMenu() const { return _menu; }

    // The key handler the terminal view asks first.
    emu::TerminalKeyResult handleKeyEvent(QKeyEvent *event);
    QCoro::Task<> onTextInsert(QString text, QRectF cursorRect);
    QCoro::Task<> _filterCommands(QString text);
    QCoro::Task<> _insertCommand(ShortcutCommandPtr hint);
    void resetCommand();
    void processCommand(const QString &line);
    QCoro::Task<> updateCurrentDirectory(QString path);
    QCoro::Task<> loadConfig();
    void _showTermClickMenu(QPointF position, QString text, std::shared_ptr<TermModel> session);
    QCoro::Task<> onRightClick(QPointF position);
    QCoro::Task<> onSelectionEnd(QString text);
    // Runs a shortcut's action for the pane's current session.
    QCoro::Task<> runShortcutAction(QString name);
    // Hands the font of TermState to the terminal view.
    void applyFont();
    // The question asked before a shortcut closes a connected session, while open.
    ConfirmOverlay *closeConfirmation() const { return _closeConfirm; }

    // The path of the first "cd" in a line (possibly empty), or none.
    static std::optional<QString> cdTarget(const QString &line);
    // A cd path resolved against the current directory.
    static QString resolveDirectory(const QString &currentDir, const QString &path);
    // A highlight rule's colour as ARGB ("#" optional; 3, 6 or 8 digits, 8 with alpha first).
    static std::optional<std::uint32_t> parseRuleColor(const QString &text);
    // Where the hint popup goes for a cursor cell, in an area of that size.
    static QPoint popupPosition(const QRectF &cursorRect, QSize area, int hintCount);
    // The theme used while no terminal theme is named.
    static emu::TerminalTheme builtInTheme();

    // Seams: the remote directory test and the recolouring of one rule.
    std::function<QCoro::Task<bool>(std::shared_ptr<TermModel>, QString)> checkPath;
    std::function<void(TermModel &, const QString &, std::uint32_t, std::uint32_t)> recolor;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;


private:
    void _rebuild();
    void _attach(const std::shared_ptr<TermModel> &session);
    void _updateOverlays();
    void _applyTheme();
    void _markHighlightDirty();
    void _claimFocus();
    void _runHighlights();
    void _scrollHintsToSelection();
    void _placePopup(const QRectF &cursorRect);
    QString _selectedText() const;
    void _selectScreen();
    void _paste();
    QCoro::Task<std::optional<ConfigValue>> _setting(QString name);
    QCoro::Task<> _changeFontSize(double delta);

    int _index;
    TerminalContainer *_container = nullptr;
    emu::TerminalView *_view = nullptr;
    QWidget *_placeholder = nullptr;
    DisconnectedCard *_card = nullptr;
    CommandHintPopup *_popup = nullptr;
    QPointer<QMenu> _menu;
    QPointer<ConfirmOverlay> _closeConfirm;
    std::shared_ptr<TermModel> _shown;
    QMetaObject::Connection _stateConnection;
    bool _highlightDirty = false;
    int _filterGeneration = 0;
};

} // namespace tolvex
