#pragma once

#include "core/storage/BoxValue.h"
#include "core/storage/StoredRecord.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

namespace tolvex {

class DecodeContext;

// One stored field of a record: its index and value.
struct BoxField {
    std::uint8_t index;
    BoxValue value;
};

// The fields of a record being read, with typed accessors. A required
// accessor throws when its index is absent, holds none or holds another kind,
// and so does an optional one for another kind. Secret accessors unseal byte
// arrays and take texts as plain values of earlier installations.
class BoxFields {
public:
    BoxFields(const char *recordName, std::vector<BoxField> fields, DecodeContext &context)
        : _name(recordName), _fields(std::move(fields)), _ctx(context) {}

    // The value under an index (the later of two pairs), or null when absent or none.
    const BoxValue *find(std::uint8_t index) const;

    QString text(std::uint8_t index) const;
    std::optional<QString> optText(std::uint8_t index) const;
    std::int64_t integer(std::uint8_t index) const;
    std::optional<std::int64_t> optInteger(std::uint8_t index) const;
    bool flag(std::uint8_t index) const;
    std::optional<bool> optFlag(std::uint8_t index) const;
    DateTime dateTime(std::uint8_t index) const;
    std::optional<DateTime> optDateTime(std::uint8_t index) const;
    // Tag 9, or tag 10 holding texts only.
    std::optional<QStringList> optTextList(std::uint8_t index) const;
    const BoxValue::List *optList(std::uint8_t index) const;
    const BoxValue::Map *optMap(std::uint8_t index) const;
    // A secret text: none when absent or when it cannot be unsealed; a required
    // one that cannot be unsealed gives "".
    std::optional<QString> secret(std::uint8_t index, bool required) const;

    [[noreturn]] void fail(std::uint8_t index) const;

private:
    const char *_name;
    std::vector<BoxField> _fields;
    DecodeContext &_ctx;
};

// Turns one record type into fields and back. Type ids run from 0 to 223;
// the stored tag is the type id + 32. Two adapters are equal when they serve
// the same record type; the hash is the type id's.
class BoxAdapter {
public:
    explicit BoxAdapter(int typeId) : _typeId(typeId) {}
    virtual ~BoxAdapter() = default;

    int typeId() const { return _typeId; }
    virtual std::type_index recordType() const = 0;
    virtual const char *recordName() const = 0;
    // Every field, in ascending index order.
    virtual std::vector<BoxField> fields(const StoredRecord &record) const = 0;
    virtual std::shared_ptr<StoredRecord> build(const BoxFields &fields) const = 0;

    bool operator==(const BoxAdapter &o) const { return recordType() == o.recordType(); }
    std::size_t hash() const { return std::hash<int>{}(_typeId); }

private:
    int _typeId;
};

// Typed base for the adapters of the record types.
template <class T>
class RecordAdapter : public BoxAdapter {
public:
    using BoxAdapter::BoxAdapter;
    std::type_index recordType() const final { return typeid(T); }
    std::vector<BoxField> fields(const StoredRecord &record) const final {
        return write(static_cast<const T &>(record));
    }
    std::shared_ptr<StoredRecord> build(const BoxFields &fields) const final { return read(fields); }

protected:
    virtual std::vector<BoxField> write(const T &record) const = 0;
    virtual std::shared_ptr<T> read(const BoxFields &fields) const = 0;
};

} // namespace tolvex
