#pragma once

#include "core/storage/BoxKey.h"

#include <QCoroTask>

#include <memory>

namespace tolvex {

class Box;

// Base of every record type a box stores. Once a box holds the record (put
// into it or loaded from it) the record knows its box and key; it is detached
// again when its key is deleted or given another object. A copy is always
// detached. Records are shared: a box and the stores' lists hold one object.
class StoredRecord : public std::enable_shared_from_this<StoredRecord> {
public:
    StoredRecord() = default;
    StoredRecord(const StoredRecord &) : std::enable_shared_from_this<StoredRecord>() {}
    StoredRecord &operator=(const StoredRecord &) { return *this; }
    virtual ~StoredRecord() = default;

    Box *box() const { return _box; }
    const BoxKey &key() const { return _key; }
    bool isInBox() const { return _box != nullptr; }

    // Puts the record again under its key. Fails with "This object is
    // currently not in a box." when it is not attached.
    QCoro::Task<> save();

private:
    friend class Box;
    Box *_box = nullptr;
    BoxKey _key;
};

} // namespace tolvex
