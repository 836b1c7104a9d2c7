#pragma once

#include "core/common/registry/Controller.h"
#include "core/model/HostModel.h"
#include "core/model/shortcut/ShortcutModel.h"
#include "session/termpage/ShortcutActions.h"
#include "session/term/TermModel.h"
#include "session/termpage/TermState.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tolvex {

class ConfigServiceLogic;
class HostServiceLogic;
class IndexState;

// The terminal page's controller, one for the whole application: creates,
// closes, copies, splits and switches sessions, owns the right panel's
// geometry, the font and the shortcuts, and carries onDataWritten.
class TermLogic : public Controller {
    Q_OBJECT
public:
    static constexpr int kPanelTransitionMs = 400;
    static constexpr double kAutoOpenPanelWidth = 350;
    static constexpr double kMinFontSize = 6;
    static constexpr double kMaxFontSize = 72;

    struct Dependencies {
        // Builds or rebuilds the shortcut overlay (the page's widget; the
        // logic knows no widgets); empty: no overlay.
        std::function<void(TermLogic &)> showShortcutOverlay;
        // Presents what is new in this version once a session view is up;
        // empty: nothing.
        std::function<void()> showNewFeatures;
        // What every session made here asks the user (the view's dialogs);
        // empty: host keys are refused, prompts and picks get no answer.
        SessionPrompts sessionPrompts;
    };

    TermLogic();
    explicit TermLogic(Dependencies dependencies);
    ~TermLogic() override;

    TermState state;
    HostServiceLogic *hostServiceLogic = nullptr;
    ConfigServiceLogic *configServiceLogic = nullptr;
    IndexState *indexState = nullptr;
    DataWrittenController *dataWrittenController = nullptr;
    // How long the right panel takes to shut before another view opens in it.
    int panelTransitionMs = kPanelTransitionMs;
    // What every session made here is given, its prompts from the
    // dependencies (tests shorten its pauses and answer for the user).
    TermEnvironment sessionEnvironment;

    void onInit() override; // loadFontFamilyTerm, then createShortcutsModel

    QCoro::Task<> loadFontFamilyTerm();
    // Takes the terminal font and size from the stored settings, so a change
    // on the settings page reaches the open sessions at once.
    void followFontSettings();
    // Starts connecting without waiting.
    std::shared_ptr<TermModel> createTerm(std::shared_ptr<HostModel> host, PaneIndex pane);
    void splitTerm(const QString &key);
    void copyTerm(const QString &key);
    void copyIp(const QString &key);
    void closeTerm(const QString &key);
    void closeOtherTerms(const QString &key);
    void switchToNextTerm();
    void switchToPreviousTerm();
    void openRight(int view);
    DataWrittenController *onDataWritten() const { return dataWrittenController; }

    QCoro::Task<> createShortcutsModel();
    void updateShortcutModel(int index, ShortcutModel binding);
    // Shows the shortcut overlay, or rebuilds it when shown.
    void showShortcutOverlayWidget();
    void showNewFeatures();

    // Binds the actions that act on the page rather than on one view: help,
    // copying, switching and closing sessions, and the font size.
    void bindPageShortcuts(ShortcutActions &actions);
    // Adds delta to the setting "term_font_size", stores it and sets fontSize;
    // the new size, or none when the setting is absent. Kept within
    // kMinFontSize..kMaxFontSize.
    QCoro::Task<std::optional<double>> changeFontSize(double delta);

    // "<uuid>&&<host id>_<username>"
    static QString makeTermKey(const HostModel &host);

private:
    Dependencies _dependencies;
};

} // namespace tolvex
