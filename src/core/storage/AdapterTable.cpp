#include "core/storage/AdapterTable.h"

#include "core/storage/BoxError.h"

namespace tolvex {

std::shared_ptr<const AdapterTable> AdapterTable::with(std::shared_ptr<const BoxAdapter> adapter) const {
    const int id = adapter->typeId();
    if (id < 0 || id > kMaxTypeId) {
        throw BoxError(QStringLiteral("TypeId %1 not allowed.").arg(id));
    }
    if (_byId[std::size_t(id)]) {
        throw BoxError(QStringLiteral("There is already a TypeAdapter for typeId %1.").arg(id));
    }
    if (_byType.count(adapter->recordType())) {
        throw BoxError(
            QStringLiteral("There is already a TypeAdapter for %1.").arg(QString::fromUtf8(adapter->recordName())));
    }
    auto table = std::make_shared<AdapterTable>(*this);
    table->_byId[std::size_t(id)] = adapter;
    table->_byType.emplace(adapter->recordType(), std::move(adapter));
    return table;
}

} // namespace tolvex
