#pragma once

#include "core/common/registry/Controller.h"
#include "core/model/HostModel.h"
#include "core/model/shortcut/ShortcutModel.h"
#include "session/term/TermModel.h"
#include "session/term/TermState.h"

#include <QCoroTask>

#include <memory>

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
    TermLogic();
    ~TermLogic() override;

    TermState state;
    HostServiceLogic *hostServiceLogic = nullptr;
    ConfigServiceLogic *configServiceLogic = nullptr;
    IndexState *indexState = nullptr;
    DataWrittenController *dataWrittenController = nullptr;

    void onInit() override; // loadFontFamilyTerm, then createShortcutsModel

    QCoro::Task<> loadFontFamilyTerm();
    // pane 0 main, 1 split. Starts connecting without waiting.
    std::shared_ptr<TermModel> createTerm(std::shared_ptr<HostModel> host, int pane);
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
    // Shows the shortcut overlay, or rebuilds it when shown. The page sets the
    // hook that builds the overlay widget (the logic knows no widgets).
    void showShortcutOverlayWidget();
    static std::function<void(TermLogic &)> &showShortcutOverlayHook();

    // "<uuid>&&<host id>_<username>"
    static QString makeTermKey(const HostModel &host);
};

} // namespace tolvex
