#pragma once

#include "core/common/reactive/Observable.h"
#include "core/model/shortcut_command/ShortcutCommand.h"
#include "session/termpage/CommandHintLogic.h"
#include "session/termpage/DirectoryTracker.h"
#include "session/highlight/KeywordRules.h"
#include "session/term/PaneIndex.h"
#include "session/termpage/ShortcutActions.h"
#include "emulator/ui/TerminalView.h"

#include <QCoroTask>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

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
class TermPaneActions;
class TermState;
class TerminalContainer;
class ConfirmOverlay;

// The view of one pane of the terminal page: the pane's current session in a
// terminal view with its overlays (hint popup, disconnected card, transition
// placeholder), binding keys, the pointer and repaints to the logic of hints,
// shortcuts, directory tracking and highlighting.
class TermWidget : public QWidget {
    Q_OBJECT
public:
    explicit TermWidget(PaneIndex index, QWidget *parent = nullptr);
    ~TermWidget() override;

    PaneIndex index() const { return _index; }

    // View state.
    Rx<QString> &nowKey;
    CommandHintLogic commandHints;
    RxList<ShortcutCommandPtr> &hints;
    Rx<QString> &commandInput;
    Rx<int> &selectedIndex;
    Rx<bool> &aiLoading;
    Rx<QPoint> popupOffset{QPoint(0, 0)};
    Rx<std::optional<QSize>> terminalAreaSize;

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
    // The session attached to the view (the one shown).
    std::shared_ptr<TermModel> shownSession() const { return _shown; }
    // The right-click menu while it is open.
    QMenu *clickMenu() const;

    // The key handler the terminal view asks first.
    emu::TerminalKeyResult handleKeyEvent(QKeyEvent *event);
    QCoro::Task<> onTextInsert(QString text, QRectF cursorRect);
    void resetCommand();
    // Follows a cd in the entered line.
    void processCommand(const QString &line);
    QCoro::Task<> loadConfig();
    // Runs a shortcut's action for the pane's current session.
    QCoro::Task<> runShortcutAction(QString name);
    // Hands the font of TermState to the terminal view.
    void applyFont();
    // The question asked before a shortcut closes a connected session, while open.
    ConfirmOverlay *closeConfirmation() const;

    // Seams: the remote directory test and the highlighting pass.
    DirectoryTracker::PathCheck checkPath;
    std::function<void(TermModel &, const KeywordRules &)> highlight;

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

    PaneIndex _index;
    TerminalContainer *_container = nullptr;
    emu::TerminalView *_view = nullptr;
    QWidget *_placeholder = nullptr;
    DisconnectedCard *_card = nullptr;
    CommandHintPopup *_popup = nullptr;
    TermPaneActions *_paneActions = nullptr;
    std::shared_ptr<TermModel> _shown;
    QMetaObject::Connection _stateConnection;
    bool _highlightDirty = false;
    ShortcutActions _actions;
    KeywordRules _rules;
};

} // namespace tolvex
