#include "BoxFixture.h"

#include "core/model/command/CommandGroupModel.h"
#include "core/storage/BoxCodec.h"
#include "core/storage/BoxFrame.h"
#include "support/BoxValueBytes.h"

using namespace tolvex;
using namespace tolvex::test;

namespace {

class BoxEncoding : public BoxFixture {
protected:
    EncodeContext ctx() const {
        return EncodeContext{store->adapters(), std::make_shared<SecretSealer>(SecretSealer::generateKey())};
    }
    QByteArray value(const BoxValue &v) const { return boxValueBytes(v, ctx()); }
    BoxValue decode(const QByteArray &b) const { return boxValueOf(b, store->adapters(), nullptr); }
};

} // namespace

TEST_F(BoxEncoding, ValuesAreStoredByteForByte) {
    struct Case {
        const char *name;
        BoxValue value;
        const char *bytes;
    };
    const Case cases[] = {
        {"integer 22", BoxValue(22), "01 0000000000003640"},
        {"flag true", BoxValue(true), "03 01"},
        {"flag false", BoxValue(false), "03 00"},
        {"empty text", BoxValue(QString()), "04 00000000"},
        {"none", BoxValue(), "00"},
        {"text", BoxValue(QStringLiteral("é")), "04 02000000 c3a9"},
        {"double 1.5", BoxValue(1.5), "02 000000000000f83f"},
        {"text list", BoxValue(QStringList{QStringLiteral("a")}), "09 01000000 01000000 61"},
        {"empty text list", BoxValue(QStringList{}), "09 00000000"},
        {"map", BoxValue(BoxValue::Map{{BoxValue("k"), BoxValue(1)}}),
         "0b 01000000 04 01000000 6b 01 000000000000f03f"},
        {"list with none", BoxValue(BoxValue::List{BoxValue(), BoxValue(true)}), "0a 02000000 00 03 01"},
        {"utc date-time", BoxValue(DateTime{1500, true}), "12 000000000000f03f 01"},
        {"local date-time floors micros", BoxValue(DateTime{-1, false}), "12 000000000000f0bf 00"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(value(c.value).toHex(' '), hex(c.bytes).toHex(' ')) << c.name;
        EXPECT_TRUE(decode(value(c.value)) == c.value || c.value.kind() == BoxValue::Kind::DateTime) << c.name;
    }
}

TEST_F(BoxEncoding, ValuesWeReadButNeverWrite) {
    // Tag 16 (local date-time), 17 (big integer), 12 (references), and integers read truncated toward zero.
    EXPECT_TRUE(decode(hex("10 000000000000f03f")) == BoxValue(DateTime{1000, false}));
    EXPECT_TRUE(decode(hex("11 03 2d3132")) == BoxValue(BoxBigInteger{"-12"}));
    const BoxValue refs = decode(hex("0c 02000000 05 686f737473 01 01 61 00 07000000"));
    ASSERT_NE(refs.as<BoxReferences>(), nullptr);
    EXPECT_EQ(refs.as<BoxReferences>()->boxName, "hosts");
    EXPECT_TRUE(refs.as<BoxReferences>()->keys[1] == BoxKey(7u));
    EXPECT_TRUE(decode(hex("01 666666666666fe bf")) == BoxValue(-1)); // -1.9
    EXPECT_TRUE(decode(hex("03 07")) == BoxValue(true));              // any non-zero byte
}

TEST_F(BoxEncoding, KeyOneAndItsElevenByteDeleteFrame) {
    QByteArray key;
    ByteWriter w(key);
    BoxCodec::writeKey(w, BoxKey("1"));
    EXPECT_EQ(key.toHex(' '), hex("01 01 31").toHex(' '));

    QByteArray frame;
    std::uint32_t length = 0;
    BoxFrame::encode(frame, BoxKey("1"), nullptr, ctx(), &length);
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(frame.toHex(' '), hex("0b000000 010131 c8d06cd6").toHex(' '));

    QByteArray intKey;
    ByteWriter wi(intKey);
    BoxCodec::writeKey(wi, BoxKey(5u));
    EXPECT_EQ(intKey.toHex(' '), hex("00 05000000").toHex(' '));

    QByteArray tooLong;
    EXPECT_THROW(BoxFrame::encode(tooLong, BoxKey(QString(256, QLatin1Char('x'))), nullptr, ctx()), BoxError);
    EXPECT_TRUE(tooLong.isEmpty());
}

TEST_F(BoxEncoding, RecordsStartWithTheirTagAndFieldCount) {
    const QByteArray host = value(BoxValue(sampleHost("h1")));
    EXPECT_EQ(host.left(4).toHex(' '), hex("20 12 00 04").toHex(' '));

    auto group = std::make_shared<CommandGroupModel>();
    group->id = "g";
    group->name = "n";
    group->createTime = "2024-01-01 00:00:00";
    const QByteArray g = value(BoxValue(group));
    ASSERT_GE(g.size(), 2);
    EXPECT_EQ(quint8(g[0]), 40);
    EXPECT_EQ(quint8(g[1]), 5);
    // Walk the pairs and collect the indices.
    DecodeContext d(store->adapters(), nullptr);
    ByteReader r(g.constData() + 2, std::size_t(g.size() - 2));
    std::vector<int> indices;
    for (int i = 0; i < 5; ++i) {
        indices.push_back(r.u8());
        BoxCodec::readValue(r, d);
    }
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 5, 6, 7}));
}

TEST_F(BoxEncoding, SecretsAreWrittenAsSealedByteArrays) {
    const QByteArray host = value(BoxValue(sampleHost("h1", "sentinel-pass")));
    EXPECT_FALSE(host.contains("sentinel-pass"));
    // Index 5 holds a byte array (tag 5).
    EXPECT_TRUE(host.contains(hex("05 05")));
}

TEST_F(BoxEncoding, DecodingErrorsInsideASoundFrame) {
    struct Case {
        const char *name;
        const char *bytes;
        const char *message;
    };
    const Case cases[] = {
        {"value runs past its frame", "04 05000000 61", "Not enough bytes available."},
        {"unknown record tag", "3f 00", "Cannot read, unknown typeId: 63. Did you forget to register an adapter?"},
        {"unused tag", "0d", "Cannot read, unknown typeId: 13. Did you forget to register an adapter?"},
        {"invalid UTF-8", "04 01000000 ff", "Invalid UTF-8 in a text."},
        // Kept in microseconds, these have no instant (1e300 ms, 9.3e15 ms before and after 1970).
        {"date-time far past any instant", "12 9c7500883ce4377e 01", "A date-time is out of range."},
        {"local date-time before any instant", "10 00a0347e268540c3", "A date-time is out of range."},
        {"date-time just past the last instant", "12 00a0347e26854043 00", "A date-time is out of range."},
    };
    for (const Case &c : cases) {
        try {
            decode(hex(c.bytes));
            ADD_FAILURE() << c.name;
        } catch (const BoxError &e) {
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
    }
}

TEST_F(BoxEncoding, AdapterRegistrationIsChecked) {
    class Odd : public RecordAdapter<HostModel> {
    public:
        explicit Odd(int id) : RecordAdapter(id) {}
        const char *recordName() const override { return "Odd"; }

    protected:
        std::vector<BoxField> write(const HostModel &) const override { return {}; }
        std::shared_ptr<HostModel> read(const BoxFields &) const override { return nullptr; }
    };
    BoxStore fresh{CredentialStore(CredentialStore::Mode::FileOnly)};
    try {
        fresh.registerAdapter(std::make_shared<Odd>(224));
        ADD_FAILURE();
    } catch (const BoxError &e) {
        EXPECT_EQ(e.message(), "TypeId 224 not allowed.");
    }
    EXPECT_THROW(fresh.registerAdapter(std::make_shared<Odd>(-1)), BoxError);
    fresh.registerAdapter(std::make_shared<Odd>(223));
    EXPECT_THROW(store->registerAdapter(std::make_shared<Odd>(100)), BoxError); // HostModel already has one
    EXPECT_THROW(fresh.registerAdapter(std::make_shared<Odd>(223)), BoxError);
    EXPECT_TRUE(*store->adapters()->byTypeId(0) == *fresh.adapters()->byTypeId(223));
    EXPECT_EQ(store->adapters()->byTypeId(13)->hash(), std::hash<int>{}(13));
    EXPECT_EQ(store->adapters()->byTypeId(5), nullptr);
}
