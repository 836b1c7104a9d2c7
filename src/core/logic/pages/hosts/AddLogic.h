#pragma once

#include "core/common/registry/Controller.h"
#include "core/logic/pages/hosts/AddState.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tolvex {

class CertificateServiceLogic;
class GroupServiceLogic;
class HostServiceLogic;

// The host dialog's controller: one per opening, removed when it closes.
class AddLogic : public Controller {
    Q_OBJECT
public:
    AddLogic();

    AddState state;
    Rx<int> tabIndex{0};
    GroupServiceLogic *groupServiceLogic = nullptr;
    HostServiceLogic *hostServiceLogic = nullptr;
    CertificateServiceLogic *certificateServiceLogic = nullptr;
    // Closes the dialog; set by the opener.
    std::function<void()> closeDialog;

    void changeTab(int index) { tabIndex.set(index); }
    // Loads the host named by state.id into the form.
    void edit();
    // Checks the form, stores the host, connects when asked, closes the dialog.
    // A press while a save runs is ignored, so the dialog closes once.
    QCoro::Task<> saveHost(bool connect);

    // Whole numbers as the form reads them: optional sign and decimal digits,
    // or 0x and hexadecimal digits.
    static std::optional<qint64> parseInt(const QString &text);

private:
    bool _saving = false;
};

} // namespace tolvex
