#include "core/storage/StoredRecord.h"

#include "core/storage/Box.h"
#include "core/storage/BoxError.h"

namespace tolvex {

QCoro::Task<> StoredRecord::save() {
    if (!_box) {
        throw BoxError("This object is currently not in a box.");
    }
    co_await _box->put(_key, BoxValue(shared_from_this()));
}

} // namespace tolvex
