#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QButtonGroup;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tolvex {

class ForwardModel;
class ForwardServiceLogic;
class TermModel;

// The port-forwarding dialog of one session: the host's saved forward rules,
// and a form that saves a rule and starts it on this session. Rules belong to
// the host, so every session of it lists the same ones. Start outcomes come
// as toasts once the listener is bound or has failed. A row's button shows
// whether the rule's forward listens in this session, whoever started it;
// stop and delete end that forward with its connections, so their toasts say
// it has stopped, not that it stops when the terminal closes.
class TunnelWidget : public QWidget {
    Q_OBJECT
public:
    explicit TunnelWidget(std::shared_ptr<TermModel> termModel, QWidget *parent = nullptr);

    const std::shared_ptr<TermModel> termModel;

    // One listed rule and its buttons.
    struct Row {
        std::shared_ptr<ForwardModel> rule;
        QLabel *title = nullptr;
        QLabel *detail = nullptr;
        QPushButton *startStop = nullptr; // "stop" while the rule's forward runs in the session
        QPushButton *remove = nullptr;
    };
    const std::vector<Row> &rows() const { return _rows; }
    bool showsEmpty() const;

    QLineEdit *localAddressField() const { return _localIP; }
    QLineEdit *localPortField() const { return _localPort; }
    QLineEdit *targetAddressField() const { return _remoteHost; }
    QLineEdit *targetPortField() const { return _remotePort; }
    QLineEdit *remarkField() const { return _remark; }
    QPushButton *localModeButton() const { return _localMode; }
    QPushButton *remoteModeButton() const { return _remoteMode; }
    QPushButton *forwardButton() const { return _forward; }
    int mode() const; // 0 local, 1 remote
    QString tips() const;

    // The row's line under its title: what is forwarded where.
    static QString describe(const ForwardModel &rule, int position);
    static QString tipsFor(int mode, const QString &localPort, const QString &targetPort);

    // "转发端口": saves the form's rule and starts it here.
    void submit();
    void toggleRow(const std::shared_ptr<ForwardModel> &rule);
    void deleteRow(const std::shared_ptr<ForwardModel> &rule);

private:
    bool isRunningHere(const ForwardModel &rule) const;
    void _rebuildRows();
    void _updateTips();
    void _start(const std::shared_ptr<ForwardModel> &rule);

    QPointer<ForwardServiceLogic> _store; // the registry may replace it (tests restart the stores)
    std::vector<Row> _rows;
    QWidget *_scroll = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    QLabel *_empty = nullptr;
    QLineEdit *_localIP;
    QLineEdit *_localPort;
    QLineEdit *_remoteHost;
    QLineEdit *_remotePort;
    QLineEdit *_remark;
    QLabel *_tips;
    QButtonGroup *_modes;
    QPushButton *_localMode;
    QPushButton *_remoteMode;
    QPushButton *_forward;
};

// Opens the dialog for the session over the top window (the status bar's
// tunnel button calls this).
QDialog *showTunnelDialog(std::shared_ptr<TermModel> termModel);

} // namespace tolvex
