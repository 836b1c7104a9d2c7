#pragma once

#include "core/common/util/DateTime.h"
#include "core/storage/BoxKey.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace tolvex {

class StoredRecord;

// A list of references to records of another box (read, never written by us).
struct BoxReferences {
    QString boxName;
    std::vector<BoxKey> keys;
    bool operator==(const BoxReferences &) const = default;
};

// An integer kept as its decimal digits (read, never written by us).
struct BoxBigInteger {
    QByteArray digits;
    bool operator==(const BoxBigInteger &) const = default;
};

// A secret text: written sealed as a byte array, never in the clear.
struct SealedText {
    QString plain;
    bool operator==(const SealedText &) const = default;
};

// One value as a box file holds it. The alternatives follow the value tags:
// none, integer, floating-point number, flag, text, byte array, the four typed
// lists, list of values, map (pairs in file order), references, date-time,
// big integer, record; SealedText is what adapters hand over for secret fields.
class BoxValue {
public:
    using List = std::vector<BoxValue>;
    using Map = std::vector<std::pair<BoxValue, BoxValue>>;
    using RecordPtr = std::shared_ptr<StoredRecord>;
    using Storage = std::variant<std::monostate, std::int64_t, double, bool, QString, QByteArray,
                                 std::vector<std::int64_t>, std::vector<double>, std::vector<bool>, QStringList, List,
                                 Map, BoxReferences, DateTime, BoxBigInteger, RecordPtr, SealedText>;

    enum class Kind {
        None,
        Int,
        Double,
        Bool,
        Text,
        Bytes,
        IntList,
        DoubleList,
        BoolList,
        TextList,
        List,
        Map,
        References,
        DateTime,
        BigInteger,
        Record,
        Sealed
    };

    BoxValue() = default;
    BoxValue(std::nullptr_t) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) BoxValue(I v) : _v(std::int64_t(v)) {}
    BoxValue(double v) : _v(v) {}
    BoxValue(bool v) : _v(v) {}
    BoxValue(QString v) : _v(std::move(v)) {}
    BoxValue(const char *v) : _v(QString::fromUtf8(v)) {}
    BoxValue(QByteArray v) : _v(std::move(v)) {}
    BoxValue(std::vector<std::int64_t> v) : _v(std::move(v)) {}
    BoxValue(std::vector<double> v) : _v(std::move(v)) {}
    BoxValue(std::vector<bool> v) : _v(std::move(v)) {}
    BoxValue(QStringList v) : _v(std::move(v)) {}
    BoxValue(List v) : _v(std::move(v)) {}
    BoxValue(Map v) : _v(std::move(v)) {}
    BoxValue(BoxReferences v) : _v(std::move(v)) {}
    BoxValue(DateTime v) : _v(v) {}
    BoxValue(BoxBigInteger v) : _v(std::move(v)) {}
    BoxValue(SealedText v) : _v(std::move(v)) {}
    template <class R>
    requires std::is_base_of_v<StoredRecord, R> BoxValue(std::shared_ptr<R> record)
        : _v(RecordPtr(std::move(record))) {}

    Kind kind() const { return static_cast<Kind>(_v.index()); }
    bool isNone() const { return kind() == Kind::None; }

    template <class T>
    const T *as() const {
        return std::get_if<T>(&_v);
    }
    template <class T>
    T *as() {
        return std::get_if<T>(&_v);
    }

    const RecordPtr *record() const { return as<RecordPtr>(); }

    // Records compare by identity, everything else by value.
    bool operator==(const BoxValue &) const = default;

    const Storage &storage() const { return _v; }

private:
    Storage _v;
};

} // namespace tolvex
