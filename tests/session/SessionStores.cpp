#include "session/SessionStores.h"

#include "core/common/registry/Registry.h"
#include "core/logic/stores/certificate/CertificateServiceLogic.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/stores/forward/ForwardServiceLogic.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/model/BoxAdapters.h"
#include "core/storage/BoxStoreHelper.h"
#include "core/storage/SecretSealer.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QEvent>

namespace tolvex::test {

void openSessionStores() {
    static const bool prepared = [] {
        registerBoxAdapters(BoxStore::instance());
        BoxStore::instance().setSealer(std::make_shared<SecretSealer>(SecretSealer::generateKey()));
        return true;
    }();
    (void)prepared;
    BoxStoreHelper::instance().initBoxStore();
    Registry::instance().clear();
    runTask(Registry::put<ConfigServiceLogic>()->load());
    runTask(Registry::put<HostServiceLogic>()->load());
    runTask(Registry::put<CertificateServiceLogic>()->load());
    runTask(Registry::put<ForwardServiceLogic>()->load());
}

void closeSessionStores() {
    Registry::instance().clear();
    for (const char *name : {"hosts", "certificates", "configs", "forwards"}) {
        if (BoxStore::instance().isBoxOpen(name)) {
            runTask(BoxStore::instance().box(name)->close());
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace tolvex::test
