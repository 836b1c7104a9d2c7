#pragma once

#include <QCoroTask>
#include <QString>

#include <utility>

namespace tolvex {

// What the backup flows show beyond toasts; the view installs the dialogs with
// CloudBackup::setPrompts. Without one, the notice and the bar go to the
// debug console and no password is entered.
class CloudPrompts {
public:
    virtual ~CloudPrompts() = default;

    // The notice "重要提示" shown before a sync password is first set; resumes once it is closed.
    virtual QCoro::Task<> showSyncPasswordNotice() = 0;
    // The set-password dialog: its two entries, both "" when cancelled.
    virtual QCoro::Task<std::pair<QString, QString>> askSyncPassword() = 0;
    // A bar at the bottom of the window.
    virtual void showSnackbar(const QString &title, const QString &text) = 0;
};

} // namespace tolvex
