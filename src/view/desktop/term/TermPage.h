#pragma once

#include "view/desktop/term/status/SupervisoryControl.h"
#include "view/desktop/term/widget/monitor/ProcessDetailsSheet.h"

#include <QWidget>

#include <memory>

class QVariantAnimation;

namespace tolvex {

class TermLogic;
class TermModel;
class TermPane;

// The terminal page: the main pane, the divider and split pane while the
// split pane holds sessions, the right panel with its handle and the status
// bar while the main pane's current session is an SSH session.
class TermPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDividerWidth = 10;
    static constexpr int kHandleWidth = 5;
    static constexpr int kStatusBarHeight = 36;
    static constexpr int kPanelAnimationMs = 200;

    // What the page's parts open and run.
    struct Dependencies {
        SupervisoryControl::Openers statusOpeners = SupervisoryControl::defaultOpeners(); // the status bar's taps
        ProcessDetailsSheet::Killer killProcess = ProcessDetailsSheet::sessionKiller();   // the monitor's process sheet
    };

    explicit TermPage(QWidget *parent = nullptr);
    explicit TermPage(Dependencies dependencies, QWidget *parent = nullptr);

    double mainPaneShare = 0.5;
    double splitPaneShare = 0.5;

    TermPane *mainPane() const { return _main; }
    TermPane *splitPane() const { return _split; }
    QWidget *divider() const { return _divider; }
    QWidget *panelHandle() const { return _handle; }
    QWidget *rightPanel() const { return _panel; }
    QWidget *rightPanelContent() const { return _panelContent; }
    QWidget *statusBar() const { return _statusBar; }
    double shownPanelWidth() const { return _shownPanelWidth; }

    // The divider dragged by dx pixels.
    void dragDivider(double dx);
    // The panel handle: pressed, dragged by dx pixels, released.
    void handlePressed();
    void handleDragged(double dx);
    void handleReleased();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<TermModel> _currentSshSession() const;
    void _refresh();
    void _refreshPanelContent();
    void _animatePanel();
    void _layoutParts();

    Dependencies _dependencies;
    TermLogic *_logic;
    TermPane *_main;
    TermPane *_split;
    QWidget *_divider;
    QWidget *_handle;
    QWidget *_panel;
    QWidget *_panelContent = nullptr;
    int _panelContentView = -2;
    QString _panelContentKey;
    QWidget *_statusBar = nullptr;
    QString _statusKey;
    QVariantAnimation *_panelAnim;
    double _shownPanelWidth = 0;
    bool _handleMoved = false;
};

} // namespace tolvex
