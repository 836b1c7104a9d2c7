// Every stored record type against files written by an earlier build: the
// JSON forms and the box bytes must not change, and reading either back, or
// reading them with one field taken away or given another kind of value, must
// give what it gave then. Set TOLVEX_WRITE_RECORD_FIXTURES=1 to write the
// files anew instead (only ever on purpose: users' disks hold these bytes).

#include "RecordCodec.h"

#include "core/model/ActiveStatusModel.h"
#include "core/model/CertificateModel.h"
#include "core/model/Friend.h"
#include "core/model/GroupModel.h"
#include "core/model/HighlightModel.h"
#include "core/model/HostModel.h"
#include "core/model/QRCodeModel.h"
#include "core/model/UserModel.h"
#include "core/model/command/CommandGroupModel.h"
#include "core/model/command/CommandModel.h"
#include "core/model/config_models/ConfigItem.h"
#include "core/model/note/NoteGroupModel.h"
#include "core/model/note/NoteModel.h"
#include "core/model/tunnel/ForwardModel.h"
#include "core/storage/BoxFrame.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>

using namespace tolvex;
using json = nlohmann::ordered_json;

// Named, not anonymous: unity batches put this beside the other record tests.
namespace record_fixtures {

const QString kFixtureDir = QStringLiteral(TOLVEX_RECORD_FIXTURE_DIR);

bool writingFixtures() { return qEnvironmentVariableIsSet("TOLVEX_WRITE_RECORD_FIXTURES"); }

// A fixed key and nonce make sealed values repeatable; nothing real is sealed with them.
std::shared_ptr<const SecretSealer> fixedSealer() {
    return std::make_shared<SecretSealer>(QByteArray(SecretSealer::kKeySize, '\x11'), [](unsigned char *nonce) {
        std::fill_n(nonce, SecretSealer::kNonceSize, 0x5a);
    });
}

struct FixtureCodec : test::RecordCodec {
    FixtureCodec() : RecordCodec(fixedSealer()) {}
    // A record's value encoding from a list of fields, as its adapter would lay it out.
    QByteArray record(int typeId, const std::vector<BoxField> &fields) const {
        QByteArray out;
        ByteWriter w(out);
        w.u8(std::uint8_t(typeId + BoxCodec::TagFirstRecord));
        w.u8(std::uint8_t(fields.size()));
        for (const BoxField &f : fields) {
            w.u8(f.index);
            BoxCodec::writeValue(w, f.value, encoding());
        }
        return out;
    }
};

// The keys whose values differ from base, with their new values.
json changedKeys(const json &base, const json &read) {
    json out = json::object();
    for (const auto &[k, v] : read.items()) {
        if (!base.contains(k) || base[k].dump() != v.dump()) {
            out[k] = v;
        }
    }
    return out;
}

std::string errorText(const std::exception &e) { return std::string("error: ") + e.what(); }

// One record type: its cases and how to turn a record into JSON and back.
struct RecordType {
    std::string name;
    std::vector<std::pair<std::string, std::shared_ptr<StoredRecord>>> cases;
    std::function<json(const StoredRecord &)> toJson;
    std::function<json(const json &)> fromJson; // toJson of the record read; empty when the type has none
};

template <class T>
RecordType recordType(std::string name, std::vector<std::pair<std::string, std::shared_ptr<T>>> cases) {
    RecordType t;
    t.name = std::move(name);
    for (auto &[caseName, record] : cases) {
        t.cases.emplace_back(caseName, record);
    }
    t.toJson = [](const StoredRecord &r) { return static_cast<const T &>(r).toJson(); };
    if constexpr (requires(const json &j) { T::fromJson(j); }) {
        t.fromJson = [](const json &j) { return T::fromJson(j)->toJson(); };
    }
    return t;
}

DateTime utcAt(std::int64_t micros) { return DateTime{micros, true}; }
DateTime localAt(std::int64_t micros) { return DateTime{micros, false}; }

constexpr std::int64_t kMarch2024 = 1709618889010000; // 2024-03-05T06:08:09.010Z
constexpr std::int64_t kBig = std::int64_t(1) << 53;
const QString kUnicode = QStringLiteral("Zürich 東京 🚀 \"q\" \\ \t\n");

std::vector<RecordType> recordTypes() {
    std::vector<RecordType> types;

    auto hostFull = std::make_shared<HostModel>();
    hostFull->id = "3f6c1d2e-8a4b-4c5d-9e6f-7a8b9c0d1e2f";
    hostFull->ipAddress = "192.168.10.20";
    hostFull->port = 2222;
    hostFull->groupId = "g1";
    hostFull->username = "admin";
    hostFull->password = "pa55:word";
    hostFull->name = "web-1";
    hostFull->remark = "rack 4";
    hostFull->lastConnection = localAt(kMarch2024);
    hostFull->order = 7;
    hostFull->connectionType = 1;
    hostFull->encoding = "gbk";
    hostFull->syncStatus = 1;
    hostFull->certificateId = "c1";
    hostFull->version = 12;
    hostFull->jumpHostIds = QStringList{"j1", "j2"};
    hostFull->hostType = HostModel::Serial;
    hostFull->extraParams = json::parse(R"({"comPort":"COM3","baudRate":115200,"ratio":1.0,"list":[1,"a",null,true],
        "nested":{"k":-3}})");
    hostFull->connectStatus = 3;
    auto hostOdd = std::make_shared<HostModel>();
    hostOdd->id = kUnicode;
    hostOdd->password = "";
    hostOdd->remark = "";
    hostOdd->lastConnection = utcAt(kMarch2024 + 123);
    hostOdd->order = -kBig - 1;
    hostOdd->port = std::numeric_limits<std::int64_t>::max();
    hostOdd->version = std::numeric_limits<std::int64_t>::min();
    hostOdd->jumpHostIds = QStringList{};
    hostOdd->hostType.reset();
    hostOdd->extraParams = json::object();
    hostOdd->password = kUnicode;
    types.push_back(recordType<HostModel>(
        "HostModel", {{"full", hostFull}, {"minimal", std::make_shared<HostModel>()}, {"odd", hostOdd}}));

    auto groupFull = std::make_shared<GroupModel>();
    groupFull->id = "g1";
    groupFull->name = "Production";
    groupFull->color = "FF55A9D3";
    groupFull->syncStatus = 1;
    groupFull->version = 3;
    groupFull->hostNum = 9;
    auto groupOdd = std::make_shared<GroupModel>(*groupFull);
    groupOdd->name = kUnicode;
    groupOdd->color = "";
    groupOdd->hostNum.reset();
    groupOdd->version = kBig + 1;
    types.push_back(recordType<GroupModel>(
        "GroupModel", {{"full", groupFull}, {"minimal", std::make_shared<GroupModel>()}, {"odd", groupOdd}}));

    auto certFull = std::make_shared<CertificateModel>();
    certFull->id = "c1";
    certFull->name = "deploy key";
    certFull->privateKey = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaA==\n-----END OPENSSH PRIVATE KEY-----\n";
    certFull->length = certFull->privateKey.size();
    certFull->privateKeyPassword = "phrase";
    certFull->version = 2;
    auto certOdd = std::make_shared<CertificateModel>(*certFull);
    certOdd->privateKey = kUnicode;
    certOdd->privateKeyPassword = "";
    certOdd->length = -1;
    types.push_back(recordType<CertificateModel>(
        "CertificateModel", {{"full", certFull}, {"minimal", std::make_shared<CertificateModel>()}, {"odd", certOdd}}));

    auto userFull = std::make_shared<UserModel>();
    userFull->id = "u1";
    userFull->name = "ada";
    userFull->pwd = "pw";
    userFull->email = "ada@example.org";
    userFull->createAt = "2024-01-01 10:00:00";
    userFull->regIp = "10.1.1.1";
    userFull->source = "desktop";
    userFull->personId = "p9";
    userFull->shareToken = "share";
    userFull->token = "eyJhbGciOi.token";
    userFull->status = 1;
    auto userOdd = std::make_shared<UserModel>();
    userOdd->pwd = "";
    userOdd->token = kUnicode;
    userOdd->email = "";
    userOdd->status = -kBig;
    types.push_back(recordType<UserModel>(
        "UserModel", {{"full", userFull}, {"minimal", std::make_shared<UserModel>()}, {"odd", userOdd}}));

    auto commandFull = std::make_shared<CommandModel>();
    commandFull->id = "cmd1";
    commandFull->name = "tail log";
    commandFull->code = "tail -f {[$file]}";
    commandFull->codeParams =
        json::parse(R"([{"index":{"start":8,"end":17},"content":"{[$file]}","paramName":"file"}])");
    commandFull->groupId = "cg1";
    commandFull->createTime = "2024-03-05 07:08:09";
    commandFull->version = 4;
    commandFull->syncStatus = 1;
    commandFull->share = 1;
    auto commandOdd = std::make_shared<CommandModel>(*commandFull);
    commandOdd->code = kUnicode;
    commandOdd->codeParams = json::array();
    commandOdd->groupId.reset();
    commandOdd->createTime = "";
    types.push_back(recordType<CommandModel>(
        "CommandModel", {{"full", commandFull}, {"minimal", std::make_shared<CommandModel>()}, {"odd", commandOdd}}));

    auto configOption = std::make_shared<ConfigItem>();
    configOption->name = "term_theme";
    configOption->tips = "终端主题";
    configOption->type = "option";
    configOption->value = std::int64_t(2);
    configOption->options =
        std::vector<ConfigOption>{ConfigOption(1, "One Dark", "dark"), ConfigOption(2, "", kUnicode)};
    configOption->group = "终端";
    auto configSwitch = std::make_shared<ConfigItem>();
    configSwitch->name = "term_auto_open_panel";
    configSwitch->type = "switch";
    configSwitch->value = true;
    configSwitch->options = std::vector<ConfigOption>{};
    auto configText = std::make_shared<ConfigItem>();
    configText->name = "font_family";
    configText->type = "text";
    configText->value = kUnicode;
    auto configSecret = std::make_shared<ConfigItem>();
    configSecret->name = ConfigItem::kSecretSetting;
    configSecret->type = "text";
    configSecret->value = QStringLiteral("sync-pass");
    types.push_back(recordType<ConfigItem>("ConfigItem", {{"option", configOption},
                                                          {"switch", configSwitch},
                                                          {"text", configText},
                                                          {"secret", configSecret},
                                                          {"minimal", std::make_shared<ConfigItem>()}}));

    types.push_back(
        recordType<ConfigOption>("ConfigOption", {{"full", std::make_shared<ConfigOption>(3, "Light", "bright")},
                                                  {"odd", std::make_shared<ConfigOption>(-kBig, kUnicode, "")},
                                                  {"minimal", std::make_shared<ConfigOption>()}}));

    auto commandGroupFull = std::make_shared<CommandGroupModel>();
    commandGroupFull->id = "cg1";
    commandGroupFull->name = "Logs";
    commandGroupFull->createTime = "2024-03-05 07:08:09";
    commandGroupFull->version = 2;
    commandGroupFull->syncStatus = 1;
    auto commandGroupOdd = std::make_shared<CommandGroupModel>(*commandGroupFull);
    commandGroupOdd->name = kUnicode;
    commandGroupOdd->version = 0;
    types.push_back(recordType<CommandGroupModel>(
        "CommandGroupModel",
        {{"full", commandGroupFull}, {"minimal", std::make_shared<CommandGroupModel>()}, {"odd", commandGroupOdd}}));

    auto statusFull = std::make_shared<ActiveStatusModel>();
    statusFull->noticeRead = "17";
    statusFull->skipVersion = 23;
    auto statusOdd = std::make_shared<ActiveStatusModel>();
    statusOdd->noticeRead = "";
    statusOdd->skipVersion = kBig;
    types.push_back(recordType<ActiveStatusModel>(
        "ActiveStatusModel",
        {{"full", statusFull}, {"minimal", std::make_shared<ActiveStatusModel>()}, {"odd", statusOdd}}));

    auto highlightFull = std::make_shared<HighlightModel>();
    highlightFull->id = "hl1";
    highlightFull->name = "IPv4";
    highlightFull->regex = R"((\d+\.){3}\d+)";
    highlightFull->color = "#55A9D3";
    highlightFull->createdAt = localAt(kMarch2024);
    auto highlightOdd = std::make_shared<HighlightModel>(*highlightFull);
    highlightOdd->name = kUnicode;
    highlightOdd->color = "";
    highlightOdd->createdAt = utcAt(-1);
    types.push_back(recordType<HighlightModel>(
        "HighlightModel",
        {{"full", highlightFull}, {"minimal", std::make_shared<HighlightModel>()}, {"odd", highlightOdd}}));

    auto noteFull = std::make_shared<NoteModel>();
    noteFull->id = "n1";
    noteFull->title = "Runbook";
    noteFull->content = R"([{"insert":"restart nginx\n"}])";
    noteFull->createdAt = localAt(kMarch2024);
    noteFull->updatedAt = utcAt(kMarch2024 + 86400000000);
    noteFull->groupId = "ng1";
    noteFull->plainText = "restart nginx";
    noteFull->syncStatus = 1;
    noteFull->version = 5;
    noteFull->type = 1;
    auto noteOdd = std::make_shared<NoteModel>(*noteFull);
    noteOdd->title = "";
    noteOdd->content = kUnicode;
    noteOdd->createdAt = localAt(kMarch2024 + 999);
    noteOdd->groupId = "all";
    noteOdd->plainText = "";
    noteOdd->version = kBig + 1;
    types.push_back(recordType<NoteModel>(
        "NoteModel", {{"full", noteFull}, {"minimal", std::make_shared<NoteModel>()}, {"odd", noteOdd}}));

    auto noteGroupFull = std::make_shared<NoteGroupModel>();
    noteGroupFull->id = "ng1";
    noteGroupFull->name = "Ops";
    noteGroupFull->createdAt = localAt(kMarch2024);
    noteGroupFull->updatedAt = localAt(kMarch2024 + 1000);
    noteGroupFull->syncStatus = 1;
    noteGroupFull->version = 2;
    auto noteGroupOdd = std::make_shared<NoteGroupModel>(*noteGroupFull);
    noteGroupOdd->name = kUnicode;
    noteGroupOdd->updatedAt = utcAt(kMarch2024 + 1);
    types.push_back(recordType<NoteGroupModel>(
        "NoteGroupModel",
        {{"full", noteGroupFull}, {"minimal", std::make_shared<NoteGroupModel>()}, {"odd", noteGroupOdd}}));

    auto forwardFull = std::make_shared<ForwardModel>();
    forwardFull->uuid = "f1";
    forwardFull->name = "db";
    forwardFull->hostUUID = "h1";
    forwardFull->type = "0";
    forwardFull->localIP = "127.0.0.1";
    forwardFull->localPort = "15432";
    forwardFull->remoteHost = "db.internal";
    forwardFull->remotePort = "5432";
    forwardFull->isRunning = true;
    auto forwardOdd = std::make_shared<ForwardModel>(*forwardFull);
    forwardOdd->name = kUnicode;
    forwardOdd->localPort = "";
    forwardOdd->type = "1";
    types.push_back(recordType<ForwardModel>(
        "ForwardModel", {{"full", forwardFull}, {"minimal", std::make_shared<ForwardModel>()}, {"odd", forwardOdd}}));
    return types;
}

// Values a JSON key is given in place of its own; "absent" takes the key away.
const std::vector<std::pair<const char *, json>> &jsonProbes() {
    static const std::vector<std::pair<const char *, json>> probes = {
        {"absent", json(json::value_t::discarded)},
        {"null", nullptr},
        {"text", "x"},
        {"date text", "2024-01-02T03:04:05.678+01:00"},
        {"integer", 7},
        {"real", 1.5},
        {"flag", true},
        {"texts", json::array({"x"})},
        {"objects", json::array({json::object()})},
        {"object", json::parse(R"({"k":1})")},
    };
    return probes;
}

// Values a box index is given in place of its own; an empty optional takes the index away.
const std::vector<std::pair<const char *, std::optional<BoxValue>>> &boxProbes() {
    static const std::vector<std::pair<const char *, std::optional<BoxValue>>> probes = {
        {"absent", std::nullopt},
        {"none", BoxValue()},
        {"integer", BoxValue(7)},
        {"text", BoxValue("x")},
        {"flag", BoxValue(true)},
        {"date", BoxValue(DateTime{kMarch2024, true})},
        {"local date", BoxValue(DateTime{kMarch2024, false})},
        {"texts", BoxValue(QStringList{"x"})},
        {"list of texts", BoxValue(BoxValue::List{BoxValue("x")})},
        {"list of maps", BoxValue(BoxValue::List{BoxValue(BoxValue::Map{{BoxValue("k"), BoxValue(1)}})})},
        {"map", BoxValue(BoxValue::Map{{BoxValue("k"), BoxValue(1)}})},
        {"bytes", BoxValue(QByteArray("not sealed"))},
        {"sealed", BoxValue(SealedText{"opened"})},
    };
    return probes;
}

// What reading a JSON form gives with each key given each probe value.
json jsonProbeResults(const RecordType &type, const json &form) {
    const json base = type.fromJson(form);
    json out = json::object();
    for (const auto &[key, value] : form.items()) {
        for (const auto &[probe, probeValue] : jsonProbes()) {
            json changed = form;
            if (probeValue.is_discarded()) {
                changed.erase(key);
            } else {
                changed[key] = probeValue;
            }
            const std::string name = key + "=" + probe;
            try {
                out[name] = changedKeys(base, type.fromJson(changed));
            } catch (const std::exception &e) {
                out[name] = errorText(e);
            }
        }
    }
    return out;
}

// What reading a record's box encoding gives with each index given each probe value.
json boxProbeResults(const FixtureCodec &codec, const RecordType &type, const StoredRecord &record) {
    const BoxAdapter *adapter = codec.store.adapters()->byRecordType(typeid(record));
    const std::vector<BoxField> fields = adapter->fields(record);
    const json base = type.toJson(**codec.decode(codec.record(adapter->typeId(), fields)).record());
    json out = json::object();
    auto probe = [&](const std::string &name, const std::vector<BoxField> &changed) {
        try {
            out[name] =
                changedKeys(base, type.toJson(**codec.decode(codec.record(adapter->typeId(), changed)).record()));
        } catch (const std::exception &e) {
            out[name] = errorText(e);
        }
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
        for (const auto &[probeName, value] : boxProbes()) {
            std::vector<BoxField> changed = fields;
            if (value) {
                changed[i].value = *value;
            } else {
                changed.erase(changed.begin() + std::ptrdiff_t(i));
            }
            probe(std::to_string(fields[i].index) + "=" + probeName, changed);
        }
    }
    std::vector<BoxField> extra = fields;
    extra.push_back({99, BoxValue("ignored")});
    probe("99=text", extra);
    return out;
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Everything the fixture of one type holds: the box file and the JSON document.
struct Written {
    QByteArray box;
    json doc;
};

Written writeType(const FixtureCodec &codec, const RecordType &type) {
    Written w;
    w.doc = json::object();
    for (const auto &[caseName, record] : type.cases) {
        const BoxValue value(record);
        BoxFrame::encode(w.box, BoxKey(QString::fromStdString(caseName)), &value, codec.encoding());
        json entry = json::object();
        entry["json"] = type.toJson(*record);
        entry["fromBox"] = type.toJson(**codec.decode(codec.encode(value)).record());
        if (type.fromJson) {
            entry["fromJson"] = type.fromJson(entry["json"]);
            entry["jsonProbes"] = jsonProbeResults(type, entry["json"]);
        }
        entry["boxProbes"] = boxProbeResults(codec, type, *record);
        w.doc[caseName] = std::move(entry);
    }
    return w;
}

// Compact dumps, so key order, integer or real, and null all show.
void expectSameEntry(const json &got, const json &want) {
    for (const char *form : {"json", "fromBox", "fromJson"}) {
        EXPECT_EQ(got.contains(form), want.contains(form)) << form;
        if (want.contains(form)) {
            EXPECT_EQ(got[form].dump(), want[form].dump()) << form;
        }
    }
    for (const char *probes : {"jsonProbes", "boxProbes"}) {
        EXPECT_EQ(got.contains(probes), want.contains(probes)) << probes;
        if (!want.contains(probes) || !got.contains(probes)) {
            continue;
        }
        for (const auto &[probe, result] : want[probes].items()) {
            EXPECT_EQ(got[probes].value(probe, json("not probed")).dump(), result.dump()) << probes << " " << probe;
        }
        EXPECT_EQ(got[probes].size(), want[probes].size()) << probes;
    }
}

struct JsonOnlyType {
    std::string name;
    std::vector<std::pair<std::string, json>> cases;
    std::function<json(const json &)> fromJson;
};

QString boxPath(const RecordType &t) { return kFixtureDir + "/" + QString::fromStdString(t.name) + ".box"; }
QString jsonPath(const RecordType &t) { return kFixtureDir + "/" + QString::fromStdString(t.name) + ".json"; }

} // namespace record_fixtures

TEST(RecordFixtures, FormsBytesAndReadingsMatchTheStoredFiles) {
    using namespace record_fixtures;
    const FixtureCodec codec;
    const std::vector<RecordType> types = recordTypes();
    ASSERT_EQ(types.size(), 13u);
    for (const RecordType &type : types) {
        SCOPED_TRACE(type.name);
        const Written now = writeType(codec, type);
        if (writingFixtures()) {
            writeFile(boxPath(type), now.box);
            writeFile(jsonPath(type), QByteArray::fromStdString(now.doc.dump(1) + "\n"));
            continue;
        }
        const QByteArray storedBox = readFile(boxPath(type));
        ASSERT_FALSE(storedBox.isEmpty()) << boxPath(type).toStdString();
        EXPECT_EQ(now.box.toHex().toStdString(), storedBox.toHex().toStdString());
        const json stored = json::parse(readFile(jsonPath(type)).toStdString());
        for (const auto &[caseName, record] : type.cases) {
            SCOPED_TRACE(caseName);
            ASSERT_TRUE(stored.contains(caseName));
            const json &want = stored[caseName];
            const json &got = now.doc[caseName];
            expectSameEntry(got, want);
        }
    }
}

// The records that are never stored have JSON forms only.
TEST(RecordFixtures, ServiceListEntriesKeepTheirJsonForms) {
    using namespace record_fixtures;
    Friend partner;
    partner.id = 4;
    partner.name = kUnicode;
    partner.description = "";
    partner.svgBlack = "https://example.org/b.svg";
    partner.svgWhite = "https://example.org/w.svg";
    partner.url = "https://example.org";
    partner.state = -1;
    partner.sort = kBig + 1;
    QRCodeModel code;
    code.id = 9;
    code.name = "群";
    code.url = "https://example.org/qr.png";
    code.type = 2;
    code.state = 1;
    const std::vector<JsonOnlyType> types = {
        {"Friend",
         {{"full", partner.toJson()}, {"minimal", Friend().toJson()}},
         [](const json &j) { return Friend::fromJson(j).toJson(); }},
        {"QRCodeModel",
         {{"full", code.toJson()}, {"minimal", QRCodeModel().toJson()}},
         [](const json &j) { return QRCodeModel::fromJson(j).toJson(); }},
    };
    for (const JsonOnlyType &type : types) {
        SCOPED_TRACE(type.name);
        json doc = json::object();
        for (const auto &[caseName, form] : type.cases) {
            RecordType reader;
            reader.fromJson = type.fromJson;
            doc[caseName] = {
                {"json", form}, {"fromJson", type.fromJson(form)}, {"jsonProbes", jsonProbeResults(reader, form)}};
        }
        const QString path = kFixtureDir + "/" + QString::fromStdString(type.name) + ".json";
        if (writingFixtures()) {
            writeFile(path, QByteArray::fromStdString(doc.dump(1) + "\n"));
            continue;
        }
        const json stored = json::parse(readFile(path).toStdString());
        for (const auto &[caseName, form] : type.cases) {
            SCOPED_TRACE(caseName);
            expectSameEntry(doc[caseName], stored[caseName]);
        }
    }
}

// The stored box files read back, frame by frame, to the records they were written from.
TEST(RecordFixtures, StoredBoxFilesReadBackToTheirRecords) {
    using namespace record_fixtures;
    if (writingFixtures()) {
        GTEST_SKIP() << "writing the fixtures";
    }
    const FixtureCodec codec;
    for (const RecordType &type : recordTypes()) {
        SCOPED_TRACE(type.name);
        const QByteArray bytes = readFile(boxPath(type));
        const json stored = json::parse(readFile(jsonPath(type)).toStdString());
        DecodeContext ctx(codec.store.adapters(), codec.sealer);
        std::size_t offset = 0;
        std::size_t frames = 0;
        BoxFrame frame;
        while (BoxFrame::decode(bytes.constData(), std::size_t(bytes.size()), offset, frame, ctx) ==
               BoxFrame::Status::Ok) {
            const std::string key = frame.key.text().toStdString();
            ASSERT_TRUE(frame.value && frame.value->record()) << key;
            EXPECT_EQ(typeid(**frame.value->record()).name(), typeid(*type.cases.front().second).name());
            EXPECT_EQ(type.toJson(**frame.value->record()).dump(), stored[key]["fromBox"].dump()) << key;
            offset += frame.length;
            ++frames;
        }
        EXPECT_EQ(offset, std::size_t(bytes.size()));
        EXPECT_EQ(frames, type.cases.size());
        EXPECT_EQ(ctx.unsealFailures, 0);
    }
}
