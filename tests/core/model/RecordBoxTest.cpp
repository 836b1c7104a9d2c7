#include "RecordCodec.h"

#include "core/model/ActiveStatusModel.h"
#include "core/model/CertificateModel.h"
#include "core/model/GroupModel.h"
#include "core/model/HighlightModel.h"
#include "core/model/HostModel.h"
#include "core/model/UserModel.h"
#include "core/model/command/CommandGroupModel.h"
#include "core/model/command/CommandModel.h"
#include "core/model/config_models/ConfigItem.h"
#include "core/model/note/NoteGroupModel.h"
#include "core/model/note/NoteModel.h"
#include "core/model/tunnel/ForwardModel.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tolvex;
using json = nlohmann::ordered_json;

namespace {

// Sealing under a fresh key each time.
struct Codec : test::RecordCodec {
    Codec() : RecordCodec(std::make_shared<SecretSealer>(SecretSealer::generateKey())) {}
};

const DateTime kWhen{1709618889010123, true};

} // namespace

// Each record type, filled in, comes back from its box encoding with the same JSON form.
TEST(RecordBox, EveryStoredTypeRoundTrips) {
    Codec codec;
    auto host = HostModel::fromJson(json::parse(R"({"id":"h","ipAddress":"a","groupId":"g","username":"u",
        "password":"p","name":"n","remark":"r","lastConnection":"2024-03-05T06:08:09.010Z","order":3,
        "connectionType":1,"encoding":"gbk","syncStatus":1,"certificateId":"c","version":4,
        "jumpHostIds":["j1","j2"],"hostType":1,"extraParams":{"comPort":"COM1","baudRate":9600,"f":0.5,"l":[1,null]}})"));
    auto group = GroupModel::fromJson(
        json::parse(R"({"id":"g","name":"n","color":"FF112233","syncStatus":1,"version":2,"hostNum":5})"));
    auto cert = CertificateModel::fromJson(
        json::parse(R"({"id":"c","name":"n","length":3,"privateKey":"pem","privateKeyPassword":null,"version":1})"));
    auto user =
        UserModel::fromJson(json::parse(R"({"id":"u","name":"n","pwd":"p","token":"t","email":"e","status":2})"));
    auto command = CommandModel::fromJson(json::parse(R"({"id":"c","name":"n","code":"ls {[$d]}","createTime":"t",
        "version":1,"syncStatus":0,"share":0,"groupId":"0","codeParams":[{"index":{"start":3,"end":9},"content":"{[$d]}","paramName":"d"}]})"));
    auto commandGroup = CommandGroupModel::fromJson(
        json::parse(R"({"id":"g","name":"n","createTime":"t","version":1,"syncStatus":0})"));
    auto config = std::make_shared<ConfigItem>();
    config->name = "theme";
    config->tips = "t";
    config->type = "option";
    config->value = std::int64_t(2);
    config->options = std::vector<ConfigOption>{ConfigOption(1, "a", "x"), ConfigOption(2, "b", "y")};
    config->group = "g";
    auto syncPwd = std::make_shared<ConfigItem>(*config);
    syncPwd->name = "syn_pwd";
    syncPwd->value = QString("secret");
    syncPwd->options.reset();
    auto status = std::make_shared<ActiveStatusModel>();
    status->noticeRead = "";
    auto highlight = std::make_shared<HighlightModel>();
    highlight->id = "i";
    highlight->regex = R"((\d+\.){3}\d+)";
    highlight->color = "#55A9D3";
    highlight->createdAt = DateTime{kWhen.millis() * 1000, false};
    auto note =
        NoteModel::fromJson(json::parse(R"({"id":"n","title":"t","content":"c","createdAt":"2024-01-01T00:00:00.000Z",
        "updatedAt":"2024-01-02T00:00:00.000","groupId":"g","plainText":"p","version":3,"syncStatus":1,"type":1})"));
    auto noteGroup = NoteGroupModel::fromJson(
        json::parse(R"({"id":"g","name":"n","createdAt":"2024-01-01","updatedAt":"2024-01-01","version":2})"));
    auto forward = ForwardModel::fromJson(json::parse(R"({"uuid":"u","name":"n","hostUUID":"h","type":"1","localIP":"l",
        "localPort":"1","remoteHost":"r","remotePort":"2","isRunning":true})"));

    const std::vector<std::pair<std::shared_ptr<StoredRecord>, std::function<json(const StoredRecord &)>>> records = {
        {host, [](const StoredRecord &r) { return static_cast<const HostModel &>(r).toJson(); }},
        {group, [](const StoredRecord &r) { return static_cast<const GroupModel &>(r).toJson(); }},
        {cert, [](const StoredRecord &r) { return static_cast<const CertificateModel &>(r).toJson(); }},
        {user, [](const StoredRecord &r) { return static_cast<const UserModel &>(r).toJson(); }},
        {command, [](const StoredRecord &r) { return static_cast<const CommandModel &>(r).toJson(); }},
        {commandGroup, [](const StoredRecord &r) { return static_cast<const CommandGroupModel &>(r).toJson(); }},
        {config, [](const StoredRecord &r) { return static_cast<const ConfigItem &>(r).toJson(); }},
        {syncPwd, [](const StoredRecord &r) { return static_cast<const ConfigItem &>(r).toJson(); }},
        {status, [](const StoredRecord &r) { return static_cast<const ActiveStatusModel &>(r).toJson(); }},
        {highlight, [](const StoredRecord &r) { return static_cast<const HighlightModel &>(r).toJson(); }},
        {note, [](const StoredRecord &r) { return static_cast<const NoteModel &>(r).toJson(); }},
        {noteGroup, [](const StoredRecord &r) { return static_cast<const NoteGroupModel &>(r).toJson(); }},
        {forward, [](const StoredRecord &r) { return static_cast<const ForwardModel &>(r).toJson(); }},
    };
    for (const auto &[record, toJson] : records) {
        const QByteArray bytes = codec.encode(BoxValue(record));
        const BoxValue back = codec.decode(bytes);
        ASSERT_NE(back.record(), nullptr);
        const json expected = toJson(*record);
        EXPECT_EQ(toJson(**back.record()).dump(), expected.dump());
        EXPECT_EQ(typeid(**back.record()), typeid(*record));
    }
    // The stored date keeps milliseconds only.
    host->lastConnection->microsSinceEpoch += 123;
    EXPECT_EQ(host->toJson()["lastConnection"], "2024-03-05T06:08:09.010123Z");
    auto storedHost = codec.decode(codec.encode(BoxValue(host)));
    EXPECT_EQ(static_cast<const HostModel &>(**storedHost.record()).toJson()["lastConnection"],
              "2024-03-05T06:08:09.010Z");
}

TEST(RecordBox, FieldCountsAndTagsFollowTheAdapterTable) {
    Codec codec;
    struct Case {
        std::shared_ptr<StoredRecord> record;
        int tag;
        int fields;
    };
    const Case cases[] = {
        {std::make_shared<HostModel>(), 32, 18},        {std::make_shared<GroupModel>(), 33, 6},
        {std::make_shared<CertificateModel>(), 34, 6},  {std::make_shared<UserModel>(), 35, 11},
        {std::make_shared<CommandModel>(), 36, 9},      {std::make_shared<ConfigItem>(), 38, 6},
        {std::make_shared<ConfigOption>(), 39, 3},      {std::make_shared<CommandGroupModel>(), 40, 5},
        {std::make_shared<ActiveStatusModel>(), 41, 3}, {std::make_shared<HighlightModel>(), 42, 5},
        {std::make_shared<NoteModel>(), 43, 10},        {std::make_shared<NoteGroupModel>(), 44, 6},
        {std::make_shared<ForwardModel>(), 45, 9},
    };
    for (const Case &c : cases) {
        const QByteArray b = codec.encode(BoxValue(c.record));
        EXPECT_EQ(quint8(b[0]), c.tag) << typeid(*c.record).name();
        EXPECT_EQ(quint8(b[1]), c.fields) << typeid(*c.record).name();
    }
    // User fields start at index 1; the jump host list is a text list (tag 9), the extra parameters a map.
    const QByteArray u = codec.encode(BoxValue(std::make_shared<UserModel>()));
    EXPECT_EQ(quint8(u[2]), 1);
    auto host = std::make_shared<HostModel>();
    host->jumpHostIds = QStringList{};
    host->extraParams = json::object();
    EXPECT_TRUE(codec.encode(BoxValue(host)).contains(QByteArray::fromHex("0f0900000000")));
    EXPECT_TRUE(codec.encode(BoxValue(host)).contains(QByteArray::fromHex("110b00000000")));
}
