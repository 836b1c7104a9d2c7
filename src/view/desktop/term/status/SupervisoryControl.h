#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QDialog;
class QMenu;

namespace tolvex {

class AiLogic;
class ForwardServiceLogic;
class StatusBarItem;
class TermLogic;
class TermModel;
class TermState;

// The strip under the selected SSH session of the main pane: buttons that
// open the session's tools and windows, then the remote machine's figures
// from the session's monitor records. It keeps nothing that outlives it.
class SupervisoryControl : public QWidget {
    Q_OBJECT
public:
    // The windows another part of the view builds.
    struct Openers {
        std::function<void(const QString &localPath, QWidget *anchor)> editor;
        std::function<void(QWidget *anchor)> recordings;
        std::function<void(const QString &localPath)> defaultProgram;
    };
    // The terminal editor, the recordings window and the desktop's program.
    static Openers defaultOpeners();

    explicit SupervisoryControl(std::shared_ptr<TermModel> termModel, QWidget *parent = nullptr);
    SupervisoryControl(std::shared_ptr<TermModel> termModel, Openers openers, QWidget *parent = nullptr);

    const std::shared_ptr<TermModel> termModel;

    enum Button { Editor, BatchSend, Tunnel, Highlight, Shortcuts, Reconnect, Assistant, Commands, Recording };
    enum Readout { Cpu, Memory, RootFs, Upload, Download };
    StatusBarItem *button(Button which) const { return _buttons[which]; }
    StatusBarItem *readout(Readout which) const { return _readouts[which]; }
    QWidget *networkGroup() const { return _network; }

    // What the taps do (the items' signals land here).
    void openWatchMenu(QPoint globalPos);
    void openRecordingDialog();
    void openInterfacePicker();
    // The watched-files menu while it is open.
    QMenu *watchMenu() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _updateEditor();
    void _updateTunnel();
    void _updateRecording();
    void _updateCpuMemory();
    void _updateRoot();
    void _updateRates();
    void _reconnect();
    // The readouts keep their room: button labels give way, from the right, on a narrow bar.
    void _fitLabels();
    // Sets a readout's text; true when the readout had to widen for it.
    bool _setReadout(Readout which, const QString &text);

    Openers _openers;
    TermLogic *_logic;
    TermState *_state;
    ForwardServiceLogic *_forwards;
    AiLogic *_ai;
    StatusBarItem *_buttons[Recording + 1] = {};
    StatusBarItem *_readouts[Download + 1] = {};
    QWidget *_network = nullptr;
    QPointer<QMenu> _watchMenu;
};

} // namespace tolvex
