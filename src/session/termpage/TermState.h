#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/model/sftp/FileItem.h"
#include "core/model/shortcut/ShortcutModel.h"
#include "session/term/PaneIndex.h"

#include <QString>

#include <memory>

namespace tolvex {

class TermModel;
class FileManager;

using TermMap = RxOrderedMap<QString, std::shared_ptr<TermModel>>;

// The terminal page's state: the sessions of both panes, the right panel's
// geometry, the terminal font and the shortcuts. One instance, owned by TermLogic.
class TermState : public QObject {
    Q_OBJECT
public:
    TermState();

    TermMap terms;      // main pane, in tab order
    TermMap splitTerms; // split pane
    Rx<QString> currentKey;
    Rx<QString> currentSplitKey;
    // The pane keys go to: the one the user last clicked, or a session was opened in.
    Rx<PaneIndex> focusedPane{PaneIndex::Main};
    Rx<double> rightPanelWidth{0};
    Rx<double> rightPanelFullWidth{350};
    Rx<bool> panelDragging{false};
    Rx<int> rightPanelView{0}; // 0 monitor, 1 SFTP, 2 snippets
    Rx<bool> panelTransitioning{false};
    Rx<double> fontSize{16};
    Rx<QString> fontFamily; // empty = the default family
    // Every session's transfer tasks, in the order they were made.
    RxList<std::shared_ptr<FileManager>> transferQueue;
    RxList<ShortcutModel> shortcuts;
    RxList<WatchFiles> watchList;

    // The shortcut overlay's height, 0 while hidden (the widget is the view's).
    Rx<double> shortcutOverlayHeight{0};

    // The session under a key in either pane; null when none holds it.
    std::shared_ptr<TermModel> find(const QString &key) const;
};

} // namespace tolvex
