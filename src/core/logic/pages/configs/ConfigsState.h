#pragma once

#include "core/common/reactive/Observable.h"
#include "core/model/Friend.h"
#include "core/model/QRCodeModel.h"

namespace tolvex {

// What the settings page shows from the service; each list is replaced whole
// by a successful fetch and kept when a fetch fails.
class ConfigsState {
public:
    RxList<QRCodeModel> qrCodes;
    RxList<Friend> friends;
};

} // namespace tolvex
