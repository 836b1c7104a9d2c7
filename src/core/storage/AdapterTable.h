#pragma once

#include "core/storage/BoxAdapter.h"

#include <array>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace tolvex {

// The registered adapters, by type id and by record type. A table is never
// changed once built: registration makes a new one, so disk workers can read
// the table they were given without locks.
class AdapterTable {
public:
    static constexpr int kMaxTypeId = 223;

    const BoxAdapter *byTypeId(int typeId) const {
        return typeId >= 0 && typeId <= kMaxTypeId ? _byId[std::size_t(typeId)].get() : nullptr;
    }
    const BoxAdapter *byRecordType(std::type_index type) const {
        auto it = _byType.find(type);
        return it == _byType.end() ? nullptr : it->second.get();
    }

    // A copy of this table with one more adapter; refuses ids outside 0..223
    // ("TypeId <id> not allowed.") and ids or record types already taken.
    std::shared_ptr<const AdapterTable> with(std::shared_ptr<const BoxAdapter> adapter) const;

private:
    std::array<std::shared_ptr<const BoxAdapter>, kMaxTypeId + 1> _byId{};
    std::unordered_map<std::type_index, std::shared_ptr<const BoxAdapter>> _byType;
};

} // namespace tolvex
