#include "core/model/BoxAdapters.h"

#include "core/storage/BoxStore.h"

namespace tolvex {

void registerBoxAdapters(BoxStore &store) {
    for (auto &adapter : storedRecordAdapters()) {
        store.registerAdapter(std::move(adapter));
    }
}

} // namespace tolvex
