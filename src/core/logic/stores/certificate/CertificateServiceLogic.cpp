#include "core/logic/stores/certificate/CertificateServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/storage/BoxStoreHelper.h"

namespace tolvex {

CertificateServiceLogic::CertificateServiceLogic()
    : RecordStore(
          kBoxName, {VersionRule::OwnPlusOne, true, true}, [this]() -> List & { return state->certificates; },
          [this](Records certificates) {
              certificateKeys.assign(makeViewKeys(certificates.size()));
              state->certificates.assign(std::move(certificates));
          }),
      state(Registry::put<CertificateState>()) {}

void CertificateServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

} // namespace tolvex
