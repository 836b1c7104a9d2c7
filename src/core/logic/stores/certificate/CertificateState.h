#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/model/CertificateModel.h"

#include <memory>

namespace tolvex {

// Every stored private key, in box key order.
class CertificateState : public Controller {
public:
    RxList<std::shared_ptr<CertificateModel>> certificates;
};

} // namespace tolvex
