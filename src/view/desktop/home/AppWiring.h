#pragma once

#include "view/desktop/home/HomeServices.h"
#include "view/desktop/home/Startup.h"

class QObject;

namespace tolvex {

// The home window's access to the real stores, the service client and the
// terminal page.
class StoreHomeServices : public HomeServices {
    Q_OBJECT
public:
    StoreHomeServices();

    QCoro::Task<std::optional<QVariant>> loadSetting(const QString &name) override;
    QCoro::Task<std::optional<QVariantMap>> latestNotice() override;
    std::optional<QString> noticeRead() const override;
    void dismissNotice(const QString &id) override;
    std::optional<QString> userName() const override;
    bool hasSessions() const override;
    QCoro::Task<> autoSync() override;
    void openUserInfo() override;
};

// How many pieces of the start-up's detached work (the status record, the
// notice, the start-up request) are still running: a caller that must know
// they have finished, and logged what failed, waits for 0.
int startupWorkRunning();

// The start-up steps of the whole application: box store, service client and
// stores, adapters, settings, status store, hint index, pages.
StartupHooks applicationStartupHooks(QObject *owner);

} // namespace tolvex
