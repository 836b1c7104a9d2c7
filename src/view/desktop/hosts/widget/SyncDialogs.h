#pragma once

#include "core/backup/CloudPrompts.h"
#include "view/common/widget/BlurPanelDialog.h"

class QLineEdit;
class QPushButton;
class QToolButton;

namespace tolvex {

class HttpService;

// "重要提示" with a text and one button that accepts it.
class SyncNoticeDialog : public BlurPanelDialog {
    Q_OBJECT
public:
    SyncNoticeDialog(const QString &text, const QString &button, bool closesOnOutsidePress, QWidget *parent);
    QPushButton *button() const { return _button; }

    // The notice shown before a first sync password is set.
    static QString firstPasswordText();
    // The notice of "重置同步密码".
    static QString resetText();

private:
    QPushButton *_button;
};

// "请设置云同步密码": two masked entries, each with its eye. "取消" keeps both
// entries empty; "确定" takes what was typed. A press outside does nothing.
class SyncPasswordDialog : public BlurPanelDialog {
    Q_OBJECT
public:
    explicit SyncPasswordDialog(QWidget *parent);

    QLineEdit *first() const { return _first; }
    QLineEdit *second() const { return _second; }
    QToolButton *firstEye() const { return _firstEye; }
    QPushButton *okButton() const { return _ok; }
    QPushButton *cancelButton() const { return _cancel; }
    // Both "" unless "确定" closed the dialog.
    std::pair<QString, QString> entries() const { return _entries; }

private:
    QLineEdit *_first;
    QLineEdit *_second;
    QToolButton *_firstEye;
    QPushButton *_ok;
    QPushButton *_cancel;
    std::pair<QString, QString> _entries;
};

// The dialogs and the bottom bar of the backup flows, over the top window.
class CloudPromptsView : public CloudPrompts {
public:
    QCoro::Task<> showSyncPasswordNotice() override;
    QCoro::Task<std::pair<QString, QString>> askSyncPassword() override;
    void showSnackbar(const QString &title, const QString &text) override;

    // Installs one for the whole run in the service's backup flows.
    static void install(HttpService &service);
};

} // namespace tolvex
