#include "core/storage/BoxCodec.h"

#include "core/storage/BoxError.h"

#include <cmath>
#include <limits>

namespace tolvex {

namespace {

void writeText(ByteWriter &w, const QString &s) {
    const QByteArray b = s.toUtf8();
    w.u32(std::uint32_t(b.size()));
    w.bytes(b);
}

QString readText(ByteReader &r, DecodeContext &ctx) {
    const std::uint32_t n = r.u32();
    const char *p = r.take(n);
    return ctx.utf8(p, qsizetype(n));
}

// A count can never exceed the bytes left, which bounds what is reserved.
std::size_t boundedReserve(std::uint32_t count, const ByteReader &r) {
    return std::min<std::size_t>(count, r.remaining());
}

// One more level of lists, maps or records for the value inside.
class NestingGuard {
public:
    explicit NestingGuard(int &depth) : _depth(depth) {
        if (++_depth > BoxCodec::kMaxNesting) {
            --_depth;
            throw BoxCodec::TooDeep();
        }
    }
    ~NestingGuard() { --_depth; }
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;

private:
    int &_depth;
};

// Writing has no context to carry the count; each thread writes its own values.
thread_local int gWriteDepth = 0;

} // namespace

QString DecodeContext::utf8(const char *data, qsizetype size) {
    QString s = _decoder.decode(QByteArrayView(data, size));
    if (_decoder.hasError()) {
        _decoder.resetState();
        throw BoxError("Invalid UTF-8 in a text.");
    }
    return s;
}

namespace {
// A date-time is kept in microseconds: milliseconds past this have no instant.
constexpr std::int64_t kMaxDateTimeMillis = std::numeric_limits<std::int64_t>::max() / 1000;

std::int64_t dateTimeMillis(double stored) {
    const std::int64_t ms = BoxCodec::doubleToInt(stored);
    if (ms > kMaxDateTimeMillis || ms < -kMaxDateTimeMillis) {
        throw BoxError(QStringLiteral("A date-time is out of range."));
    }
    return ms;
}
} // namespace

std::int64_t BoxCodec::doubleToInt(double d) {
    if (std::isnan(d)) {
        return 0;
    }
    d = std::trunc(d);
    if (d >= 9223372036854775807.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (d <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(d);
}

void BoxCodec::writeKey(ByteWriter &w, const BoxKey &key) {
    if (key.isInt()) {
        w.u8(0);
        w.u32(key.toInt());
        return;
    }
    const QByteArray b = key.text().toUtf8();
    if (b.size() > 255) {
        throw BoxError("A text key can have at most 255 bytes.");
    }
    w.u8(1);
    w.u8(std::uint8_t(b.size()));
    w.bytes(b);
}

BoxKey BoxCodec::readKey(ByteReader &r, DecodeContext &ctx) {
    switch (r.u8()) {
    case 0: return BoxKey(r.u32());
    case 1: {
        const std::uint8_t n = r.u8();
        const char *p = r.take(n);
        return BoxKey(ctx.utf8(p, n));
    }
    default: throw BoxError("Unsupported key type. Frame might be corrupted.");
    }
}

void BoxCodec::writeRecord(ByteWriter &w, const BoxAdapter &adapter, const StoredRecord &record,
                           const EncodeContext &ctx) {
    const std::vector<BoxField> fields = adapter.fields(record);
    w.u8(std::uint8_t(fields.size()));
    for (const BoxField &f : fields) {
        w.u8(f.index);
        writeValue(w, f.value, ctx);
    }
}

void BoxCodec::writeValue(ByteWriter &w, const BoxValue &value, const EncodeContext &ctx) {
    using K = BoxValue::Kind;
    switch (value.kind()) {
    case K::None: w.u8(TagNone); break;
    case K::Int:
        w.u8(TagInt);
        w.f64(double(*value.as<std::int64_t>()));
        break;
    case K::Double:
        w.u8(TagDouble);
        w.f64(*value.as<double>());
        break;
    case K::Bool:
        w.u8(TagBool);
        w.u8(*value.as<bool>() ? 1 : 0);
        break;
    case K::Text:
        w.u8(TagText);
        writeText(w, *value.as<QString>());
        break;
    case K::Bytes: {
        const QByteArray &b = *value.as<QByteArray>();
        w.u8(TagBytes);
        w.u32(std::uint32_t(b.size()));
        w.bytes(b);
        break;
    }
    case K::IntList: {
        const auto &l = *value.as<std::vector<std::int64_t>>();
        w.u8(TagIntList);
        w.u32(std::uint32_t(l.size()));
        for (auto v : l) {
            w.f64(double(v));
        }
        break;
    }
    case K::DoubleList: {
        const auto &l = *value.as<std::vector<double>>();
        w.u8(TagDoubleList);
        w.u32(std::uint32_t(l.size()));
        for (auto v : l) {
            w.f64(v);
        }
        break;
    }
    case K::BoolList: {
        const auto &l = *value.as<std::vector<bool>>();
        w.u8(TagBoolList);
        w.u32(std::uint32_t(l.size()));
        for (bool v : l) {
            w.u8(v ? 1 : 0);
        }
        break;
    }
    case K::TextList: {
        const auto &l = *value.as<QStringList>();
        w.u8(TagTextList);
        w.u32(std::uint32_t(l.size()));
        for (const auto &s : l) {
            writeText(w, s);
        }
        break;
    }
    case K::List: {
        NestingGuard nested(gWriteDepth);
        const auto &l = *value.as<BoxValue::List>();
        w.u8(TagList);
        w.u32(std::uint32_t(l.size()));
        for (const auto &v : l) {
            writeValue(w, v, ctx);
        }
        break;
    }
    case K::Map: {
        NestingGuard nested(gWriteDepth);
        const auto &m = *value.as<BoxValue::Map>();
        w.u8(TagMap);
        w.u32(std::uint32_t(m.size()));
        for (const auto &[k, v] : m) {
            writeValue(w, k, ctx);
            writeValue(w, v, ctx);
        }
        break;
    }
    case K::References: {
        const auto &refs = *value.as<BoxReferences>();
        const QByteArray name = refs.boxName.toLatin1();
        if (name.size() > 255) {
            throw BoxError("A box name can have at most 255 characters.");
        }
        w.u8(TagReferences);
        w.u32(std::uint32_t(refs.keys.size()));
        w.u8(std::uint8_t(name.size()));
        w.bytes(name);
        for (const auto &k : refs.keys) {
            writeKey(w, k);
        }
        break;
    }
    case K::DateTime: {
        const DateTime &dt = *value.as<DateTime>();
        w.u8(TagDateTime);
        w.f64(double(dt.millis()));
        w.u8(dt.utc ? 1 : 0);
        break;
    }
    case K::BigInteger: {
        const QByteArray &d = value.as<BoxBigInteger>()->digits;
        if (d.size() > 255) {
            throw BoxError("A big integer can have at most 255 digits.");
        }
        w.u8(TagBigInt);
        w.u8(std::uint8_t(d.size()));
        w.bytes(d);
        break;
    }
    case K::Record: {
        const auto &rec = *value.record();
        if (!rec) {
            w.u8(TagNone);
            break;
        }
        const StoredRecord &record = *rec; // typeid of a plain reference: no call inside it
        const BoxAdapter *adapter = ctx.adapters ? ctx.adapters->byRecordType(typeid(record)) : nullptr;
        if (!adapter) {
            throw BoxError(QStringLiteral("Cannot write, unknown type: %1. Did you forget to register an adapter?")
                               .arg(QString::fromUtf8(typeid(record).name())));
        }
        NestingGuard nested(gWriteDepth);
        w.u8(std::uint8_t(adapter->typeId() + TagFirstRecord));
        writeRecord(w, *adapter, *rec, ctx);
        break;
    }
    case K::Sealed: {
        if (!ctx.sealer) {
            throw BoxError("Cannot store a secret: no sealing key is available.");
        }
        const QByteArray sealed = ctx.sealer->seal(value.as<SealedText>()->plain.toUtf8());
        w.u8(TagBytes);
        w.u32(std::uint32_t(sealed.size()));
        w.bytes(sealed);
        break;
    }
    }
}

BoxValue BoxCodec::readValue(ByteReader &r, DecodeContext &ctx) {
    const std::uint8_t tag = r.u8();
    switch (tag) {
    case TagNone: return {};
    case TagInt: return BoxValue(doubleToInt(r.f64()));
    case TagDouble: return BoxValue(r.f64());
    case TagBool: return BoxValue(r.u8() != 0);
    case TagText: return BoxValue(readText(r, ctx));
    case TagBytes: {
        const std::uint32_t n = r.u32();
        const char *p = r.take(n);
        return BoxValue(QByteArray(p, qsizetype(n)));
    }
    case TagIntList: {
        const std::uint32_t n = r.u32();
        std::vector<std::int64_t> l;
        l.reserve(boundedReserve(n, r));
        for (std::uint32_t i = 0; i < n; ++i) {
            l.push_back(doubleToInt(r.f64()));
        }
        return BoxValue(std::move(l));
    }
    case TagDoubleList: {
        const std::uint32_t n = r.u32();
        std::vector<double> l;
        l.reserve(boundedReserve(n, r));
        for (std::uint32_t i = 0; i < n; ++i) {
            l.push_back(r.f64());
        }
        return BoxValue(std::move(l));
    }
    case TagBoolList: {
        const std::uint32_t n = r.u32();
        std::vector<bool> l;
        l.reserve(boundedReserve(n, r));
        for (std::uint32_t i = 0; i < n; ++i) {
            l.push_back(r.u8() != 0);
        }
        return BoxValue(std::move(l));
    }
    case TagTextList: {
        const std::uint32_t n = r.u32();
        QStringList l;
        l.reserve(qsizetype(boundedReserve(n, r)));
        for (std::uint32_t i = 0; i < n; ++i) {
            l.push_back(readText(r, ctx));
        }
        return BoxValue(std::move(l));
    }
    case TagList: {
        NestingGuard nested(ctx.depth);
        const std::uint32_t n = r.u32();
        BoxValue::List l;
        l.reserve(boundedReserve(n, r));
        for (std::uint32_t i = 0; i < n; ++i) {
            l.push_back(readValue(r, ctx));
        }
        return BoxValue(std::move(l));
    }
    case TagMap: {
        NestingGuard nested(ctx.depth);
        const std::uint32_t n = r.u32();
        BoxValue::Map m;
        m.reserve(boundedReserve(n, r));
        for (std::uint32_t i = 0; i < n; ++i) {
            BoxValue k = readValue(r, ctx);
            BoxValue v = readValue(r, ctx);
            m.emplace_back(std::move(k), std::move(v));
        }
        return BoxValue(std::move(m));
    }
    case TagReferences: {
        const std::uint32_t n = r.u32();
        BoxReferences refs;
        const std::uint8_t len = r.u8();
        const char *p = r.take(len);
        refs.boxName = QString::fromLatin1(p, len);
        refs.keys.reserve(boundedReserve(n, r));
        for (std::uint32_t i = 0; i < n; ++i) {
            refs.keys.push_back(readKey(r, ctx));
        }
        return BoxValue(std::move(refs));
    }
    case TagLocalDateTime: return BoxValue(DateTime::fromMillis(dateTimeMillis(r.f64()), false));
    case TagBigInt: {
        const std::uint8_t n = r.u8();
        const char *p = r.take(n);
        return BoxValue(BoxBigInteger{QByteArray(p, n)});
    }
    case TagDateTime: {
        const std::int64_t ms = dateTimeMillis(r.f64());
        const bool utc = r.u8() != 0;
        return BoxValue(DateTime::fromMillis(ms, utc));
    }
    default: break;
    }
    const BoxAdapter *adapter =
        tag >= TagFirstRecord && ctx.adapters ? ctx.adapters->byTypeId(tag - TagFirstRecord) : nullptr;
    if (!adapter) {
        throw BoxError(
            QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an adapter?").arg(tag));
    }
    NestingGuard nested(ctx.depth);
    const std::uint8_t count = r.u8();
    std::vector<BoxField> fields;
    fields.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t index = r.u8();
        fields.push_back(BoxField{index, readValue(r, ctx)});
    }
    return BoxValue(adapter->build(BoxFields(adapter->recordName(), std::move(fields), ctx)));
}

// ---- BoxFields ----

const BoxValue *BoxFields::find(std::uint8_t index) const {
    for (auto it = _fields.rbegin(); it != _fields.rend(); ++it) {
        if (it->index == index) {
            return it->value.isNone() ? nullptr : &it->value;
        }
    }
    return nullptr;
}

void BoxFields::fail(std::uint8_t index) const {
    throw BoxError(QStringLiteral("Cannot read %1: field %2 is missing or holds another kind of value.")
                       .arg(QString::fromUtf8(_name))
                       .arg(index));
}

QString BoxFields::text(std::uint8_t index) const {
    auto v = optText(index);
    if (!v) {
        fail(index);
    }
    return *v;
}

std::optional<QString> BoxFields::optText(std::uint8_t index) const {
    const BoxValue *v = find(index);
    if (!v) {
        return std::nullopt;
    }
    if (auto s = v->as<QString>()) {
        return *s;
    }
    fail(index);
}

std::int64_t BoxFields::integer(std::uint8_t index) const {
    auto v = optInteger(index);
    if (!v) {
        fail(index);
    }
    return *v;
}

std::optional<std::int64_t> BoxFields::optInteger(std::uint8_t index) const {
    const BoxValue *v = find(index);
    if (!v) {
        return std::nullopt;
    }
    if (auto i = v->as<std::int64_t>()) {
        return *i;
    }
    fail(index);
}

bool BoxFields::flag(std::uint8_t index) const {
    auto v = optFlag(index);
    if (!v) {
        fail(index);
    }
    return *v;
}

std::optional<bool> BoxFields::optFlag(std::uint8_t index) const {
    const BoxValue *v = find(index);
    if (!v) {
        return std::nullopt;
    }
    if (auto b = v->as<bool>()) {
        return *b;
    }
    fail(index);
}

DateTime BoxFields::dateTime(std::uint8_t index) const {
    auto v = optDateTime(index);
    if (!v) {
        fail(index);
    }
    return *v;
}

std::optional<DateTime> BoxFields::optDateTime(std::uint8_t index) const {
    const BoxValue *v = find(index);
    if (!v) {
        return std::nullopt;
    }
    if (auto d = v->as<DateTime>()) {
        return *d;
    }
    fail(index);
}

std::optional<QStringList> BoxFields::optTextList(std::uint8_t index) const {
    const BoxValue *v = find(index);
    if (!v) {
        return std::nullopt;
    }
    if (auto l = v->as<QStringList>()) {
        return *l;
    }
    if (auto l = v->as<BoxValue::List>()) {
        QStringList out;
        out.reserve(qsizetype(l->size()));
        for (const BoxValue &item : *l) {
            auto s = item.as<QString>();
            if (!s) {
                fail(index);
            }
            out.push_back(*s);
        }
        return out;
    }
    fail(index);
}

const BoxValue::List *BoxFields::optList(std::uint8_t index) const {
    const BoxValue *v = find(index);
    if (!v) {
        return nullptr;
    }
    if (auto l = v->as<BoxValue::List>()) {
        return l;
    }
    fail(index);
}

const BoxValue::Map *BoxFields::optMap(std::uint8_t index) const {
    const BoxValue *v = find(index);
    if (!v) {
        return nullptr;
    }
    if (auto m = v->as<BoxValue::Map>()) {
        return m;
    }
    fail(index);
}

std::optional<QString> BoxFields::secret(std::uint8_t index, bool required) const {
    const BoxValue *v = find(index);
    if (!v) {
        if (required) {
            fail(index);
        }
        return std::nullopt;
    }
    if (auto s = v->as<QString>()) {
        _ctx.plainSecretSeen = true;
        return *s;
    }
    if (auto b = v->as<QByteArray>()) {
        std::optional<QByteArray> plain = _ctx.sealer ? _ctx.sealer->unseal(*b) : std::nullopt;
        if (!plain) {
            ++_ctx.unsealFailures;
            return required ? std::optional<QString>(QString()) : std::nullopt;
        }
        return _ctx.utf8(plain->constData(), plain->size());
    }
    fail(index);
}

} // namespace tolvex
