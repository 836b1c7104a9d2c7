/*
 * Checks how the record models turn into JSON and back, by building a model by default or through
 * its fromJson and comparing what toJson, toString or the fields then hold. The `json` alias is
 * the ordered variant of the library, so key order is part of what is compared. Small helpers
 * supply a minimal host object, local times and key lists, and each test alters its own copy of
 * the input. Input that a model must refuse is expected to raise RecordFormatError, while optional
 * values that are absent fall back to a default or stay empty.
 */
#include "core/model/Friend.h"
#include "core/model/GroupModel.h"
#include "core/model/HighlightModel.h"
#include "core/model/HostModel.h"
#include "core/model/QRCodeModel.h"
#include "core/model/RecordFormatError.h"
#include "core/model/UserModel.h"
#include "core/model/ActiveStatusModel.h"
#include "core/model/CertificateModel.h"
#include "core/model/command/CommandGroupModel.h"
#include "core/model/command/CommandModel.h"
#include "core/model/config_models/ConfigItem.h"
#include "core/model/note/NoteGroupModel.h"
#include "core/model/note/NoteModel.h"
#include "core/model/shortcut_command/CommandType.h"
#include "core/model/tunnel/ForwardModel.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>

using namespace tolvex;
using json = nlohmann::ordered_json;

namespace {

// Returns the keys in the order they were inserted, because ordered_json does not sort them. With
// the sorting json type the order checks below would compare alphabetical lists instead.
std::vector<std::string> keysOf(const json &j) {
    std::vector<std::string> out;
    for (const auto &[k, v] : j.items()) {
        out.push_back(k);
    }
    return out;
}

// A host that fromJson accepts, with port, version, syncStatus and hostType left out so that their
// defaults can be observed. Every call parses afresh, so a test may change its copy freely.
json hostObject() {
    return json::parse(R"({"id":"h1","ipAddress":"10.0.0.1","groupId":"default","username":"root",
                          "name":"web","encoding":"utf-8","connectionType":0})");
}

// Builds a time in the machine's own zone; such a value is written without a trailing Z, which
// keeps the expected texts independent of the zone the test runs in.
DateTime local(int y, int mo, int d, int h, int mi, int s, int ms) {
    return DateTime::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime));
}

} // namespace

TEST(RecordJson, EveryFormHasItsKeysInFixedOrder) {
    ConfigItem config;
    // An unset option list is written as null, so one option is set here to let the last check of
    // this test see a nested object.
    config.options = std::vector<ConfigOption>{ConfigOption(1, "a", "b")};
    // Apart from the config item, the forms come from default-constructed models. A key must
    // therefore be written even when its value is null, as for a host's password. Comparing whole
    // vectors catches a missing, extra or moved key alike.
    const std::vector<std::pair<json, std::vector<std::string>>> cases = {
        {HostModel().toJson(),
         {"id", "ipAddress", "port", "groupId", "username", "password", "name", "remark", "lastConnection", "order",
          "connectionType", "encoding", "syncStatus", "certificateId", "version", "connectStatus", "jumpHostIds",
          "hostType", "extraParams"}},
        {GroupModel().toJson(), {"id", "name", "color", "syncStatus", "version", "hostNum"}},
        {CertificateModel().toJson(), {"id", "name", "length", "privateKey", "privateKeyPassword", "version"}},
        {UserModel().toJson(),
         {"id", "name", "pwd", "token", "email", "createAt", "regIp", "source", "personId", "shareToken", "status"}},
        {CommandModel().toJson(),
         {"id", "name", "code", "codeParams", "groupId", "createTime", "version", "syncStatus", "share"}},
        {CommandGroupModel().toJson(), {"id", "name", "createTime", "version", "syncStatus"}},
        {config.toJson(), {"name", "tips", "type", "value", "options", "group"}},
        {ConfigOption().toJson(), {"id", "name", "tips"}},
        {ActiveStatusModel().toJson(), {"id", "noticeRead", "skipVersion"}},
        {HighlightModel().toJson(), {"id", "name", "regex", "color", "createdAt"}},
        {NoteModel().toJson(),
         {"id", "title", "content", "createdAt", "updatedAt", "groupId", "plainText", "version", "syncStatus", "type"}},
        {NoteGroupModel().toJson(), {"id", "name", "createdAt", "updatedAt", "syncStatus", "version"}},
        {ForwardModel().toJson(),
         {"uuid", "name", "hostUUID", "type", "localIP", "localPort", "remoteHost", "remotePort", "isRunning"}},
        {Friend().toJson(), {"id", "name", "description", "svgBlack", "svgWhite", "url", "state", "sort"}},
        {QRCodeModel().toJson(), {"id", "name", "url", "type", "state"}},
    };
    for (const auto &[form, keys] : cases) {
        EXPECT_EQ(keysOf(form), keys) << form.dump();
    }
    EXPECT_EQ(config.toJson()["options"].dump(), R"([{"id":1,"name":"a","tips":"b"}])");
}

TEST(RecordJson, HostDefaultsDatesAndAbsentValues) {
    auto h = HostModel::fromJson(hostObject());
    // None of the five values checked from here on is in the input, so they are the reader's
    // defaults.
    EXPECT_EQ(h->port, 22);
    EXPECT_EQ(h->version, 1);
    EXPECT_EQ(h->syncStatus, 0);
    EXPECT_EQ(h->connectStatus, 0);
    EXPECT_EQ(h->hostType, HostModel::Ssh);
    EXPECT_FALSE(h->lastConnection);
    // Reading through a const object cannot insert a missing key, and the const operator[]
    // requires the key to exist. Absent values must thus be written as explicit nulls.
    const json out = h->toJson();
    EXPECT_TRUE(out["lastConnection"].is_null());
    EXPECT_TRUE(out["password"].is_null());
    EXPECT_TRUE(out["extraParams"].is_null());
    EXPECT_TRUE(out["jumpHostIds"].is_null());

    json j = hostObject();
    // Text that is no date counts as no last connection and the host is still read. A note's
    // createdAt is stricter, and a number in this field is refused; both are covered by the table
    // of refused objects.
    j["lastConnection"] = "yesterday";
    EXPECT_FALSE(HostModel::fromJson(j)->lastConnection);
    j["lastConnection"] = "2024-03-05T07:08:09.010Z";
    auto utc = HostModel::fromJson(j)->lastConnection;
    // Stops the test here if the date was not read, since the next lines dereference the optional.
    ASSERT_TRUE(utc);
    EXPECT_TRUE(utc->utc);
    EXPECT_EQ(utc->toIso(), "2024-03-05T07:08:09.010Z");

    h->lastConnection = local(2024, 3, 5, 7, 8, 9, 10);
    EXPECT_EQ(h->toJson()["lastConnection"], "2024-03-05T07:08:09.010");
    // The fraction has three digits while the time is whole milliseconds and six once microseconds
    // remain: 10 ms plus 7 µs gives .010007.
    h->lastConnection->microsSinceEpoch += 7;
    EXPECT_EQ(h->toJson()["lastConnection"], "2024-03-05T07:08:09.010007");
}

TEST(RecordJson, HostCopiesListsAndExtraParamsKeepingIntegersApartFromReals) {
    json j = hostObject();
    j["jumpHostIds"] = json::array({"j1", "j2"});
    // 115200 must not come back as 115200.0, nor 1.0 as 1, and the keys must keep their given
    // order, so the dumped text is compared rather than the values.
    j["extraParams"] = json::parse(R"({"comPort":"COM3","baudRate":115200,"ratio":1.0})");
    // A key the model does not know must not make reading fail.
    j["unknownKey"] = 5;
    auto h = HostModel::fromJson(j);
    EXPECT_EQ(h->jumpHostIds, (QStringList{"j1", "j2"}));
    EXPECT_EQ(h->toJson()["extraParams"].dump(), R"({"comPort":"COM3","baudRate":115200,"ratio":1.0})");
    // Set so that the exact match on toString shows the password is left out of the text.
    h->password = "pw";
    h->hostType = HostModel::Serial;
    EXPECT_EQ(h->toString(), "HostModel{id: h1, type: 1, ip: 10.0.0.1, port: 22, user: root, name: web, "
                             "connectStatus: 0, extraParams: {comPort: COM3, baudRate: 115200, ratio: 1.0}}");
    // Both fields can be empty, and toString must then print null instead of reading an empty
    // value.
    h->hostType.reset();
    h->extraParams.reset();
    EXPECT_TRUE(h->toString().contains("type: null"));
    EXPECT_TRUE(h->toString().endsWith("extraParams: null}"));
}

// Each row pairs a reader with one object and says whether it must throw. The unmodified objects
// are rows too, which shows that a refusal comes from the single change made and not from the base
// object.
TEST(RecordJson, RefusedObjects) {
    using Reader = std::function<void(const json &)>;
    const Reader host = [](const json &j) { HostModel::fromJson(j); };
    const Reader note = [](const json &j) { NoteModel::fromJson(j); };
    const Reader command = [](const json &j) { CommandModel::fromJson(j); };
    const Reader user = [](const json &j) { UserModel::fromJson(j); };
    const Reader forward = [](const json &j) { ForwardModel::fromJson(j); };
    // Takes the base by value, so the shared objects stay unchanged between rows. A discarded
    // value means "remove the key", which differs from nullptr: that leaves the key present with a
    // JSON null.
    auto with = [](json base, const char *key, json value) {
        if (value.is_discarded()) {
            base.erase(key);
        } else {
            base[key] = std::move(value);
        }
        return base;
    };
    const json noteObject = json::parse(R"({"id":"n","createdAt":"2024-01-01T00:00:00.000","updatedAt":"2024-01-01"})");
    const json commandObject =
        json::parse(R"({"id":"c","name":"n","code":"ls","createTime":"t","version":1,"syncStatus":0,"share":0})");
    // Ports of a forward are texts, unlike a host's port, so 80 as a number is refused here while
    // "22" as text is refused for a host.
    const json forwardObject = json::parse(R"({"uuid":"u","name":"n","hostUUID":"h","type":"0","localIP":"127.0.0.1",
                                               "localPort":"80","remoteHost":"r","remotePort":"81"})");
    struct Case {
        const char *name;
        Reader read;
        json object;
        bool refused;
    };
    // The parser stores 22.0 and 1e3 as floating-point numbers, so both are refused as ports
    // although their values, 22 and 1000, are whole.
    const Case cases[] = {
        {"host as given", host, hostObject(), false},
        {"host without id", host, with(hostObject(), "id", json(json::value_t::discarded)), true},
        {"host with null name", host, with(hostObject(), "name", nullptr), true},
        {"port 22.0", host, with(hostObject(), "port", json::parse("22.0")), true},
        {"port 1e3", host, with(hostObject(), "port", json::parse("1e3")), true},
        {"port as text", host, with(hostObject(), "port", "22"), true},
        {"jump host id not a text", host, with(hostObject(), "jumpHostIds", json::array({"a", 1})), true},
        {"extra params not an object", host, with(hostObject(), "extraParams", json::array()), true},
        {"last connection a number", host, with(hostObject(), "lastConnection", 5), true},
        {"not an object", host, json::array(), true},
        {"note as given", note, noteObject, false},
        {"note with bad createdAt", note, with(noteObject, "createdAt", "soon"), true},
        {"note without updatedAt", note, with(noteObject, "updatedAt", json(json::value_t::discarded)), true},
        {"command as given", command, commandObject, false},
        {"code params item not an object", command, with(commandObject, "codeParams", json::array({1})), true},
        {"command version missing", command, with(commandObject, "version", json(json::value_t::discarded)), true},
        {"user without status", user, json::object(), true},
        {"user with status only", user, json::parse(R"({"status":1})"), false},
        {"forward as given", forward, forwardObject, false},
        {"forward port as number", forward, with(forwardObject, "localPort", 80), true},
        {"forward running as text", forward, with(forwardObject, "isRunning", "true"), true},
    };
    for (const Case &c : cases) {
        bool refused = false;
        // Only RecordFormatError counts as a refusal. An exception of another type, such as the
        // JSON library's own type error, leaves the loop and fails the test.
        try {
            c.read(c.object);
        } catch (const RecordFormatError &) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused) << c.name;
    }
}

TEST(RecordJson, ReadingRulesOfTheOtherRecords) {
    // Shows that a date with a space and no seconds is accepted, and that each date keeps its own
    // zone flag: no suffix reads as local, a Z as UTC.
    auto note = NoteModel::fromJson(
        json::parse(R"({"id":"n","createdAt":"2024-01-01 10:00","updatedAt":"2024-01-02T00:00:00Z"})"));
    EXPECT_EQ(note->title, "");
    EXPECT_EQ(note->plainText, "");
    EXPECT_EQ(note->type, 0);
    EXPECT_FALSE(note->createdAt.utc);
    EXPECT_TRUE(note->updatedAt.utc);
    EXPECT_EQ(keysOf(note->toJson())[7], "version");

    auto noteGroup =
        NoteGroupModel::fromJson(json::parse(R"({"id":"g","createdAt":"2024-01-01","updatedAt":"2024-01-01"})"));
    EXPECT_EQ(noteGroup->name, "");
    EXPECT_THROW(NoteGroupModel::fromJson(json::parse(R"({"id":"g","createdAt":"x","updatedAt":"2024-01-01"})")),
                 RecordFormatError);

    // The index spans the placeholder in the code text with an exclusive end: "{[$dir]}" begins at
    // position 3 and has 8 characters, so it ends at 11.
    auto command = CommandModel::fromJson(
        json::parse(R"({"id":"c","name":"n","code":"ls {[$dir]}","createTime":"t","version":2,"syncStatus":0,
                        "share":0,"codeParams":[{"index":{"start":3,"end":11},"content":"{[$dir]}","paramName":"dir"}]})"));
    EXPECT_FALSE(command->groupId);
    EXPECT_TRUE(command->toJson()["groupId"].is_null());
    EXPECT_EQ(command->toJson()["codeParams"][0]["index"]["end"], 11);
    // A newly constructed command has group "0", but one read without groupId keeps it empty;
    // reading must not fill in the constructor's default.
    EXPECT_EQ(CommandModel().groupId, QString("0"));

    auto forward = ForwardModel::fromJson(json::parse(R"({"uuid":"u","name":"n","hostUUID":"h","type":"0",
        "localIP":"127.0.0.1","localPort":"80","remoteHost":"r","remotePort":"81"})"));
    EXPECT_FALSE(forward->isRunning);
    EXPECT_EQ(forward->toString(), "Forward{uuid: u, name: n, hostUUID: h, type: 0, localIP: 127.0.0.1, "
                                   "localPort: 80, remoteHost: r, remotePort: 81, isRunning: false}");

    auto group =
        GroupModel::fromJson(json::parse(R"({"id":"g","name":"n","color":"FF000000","syncStatus":0,"version":1})"));
    // The same distinction for hostNum: empty when the input lacks it, 0 on a new group.
    EXPECT_FALSE(group->hostNum);
    EXPECT_EQ(GroupModel().hostNum, 0);

    // Status is the one key a user needs; the others, id included, may be absent.
    auto user = UserModel::fromJson(json::parse(R"({"status":3,"token":"t"})"));
    EXPECT_EQ(user->status, 3);
    EXPECT_EQ(user->token, QString("t"));
    EXPECT_FALSE(user->id);

    const Friend f = Friend::fromJson(
        json::parse(R"({"id":1,"state":1,"name":"n","description":"d","svgBlack":"b","svgWhite":"w","url":"u"})"));
    // A missing sort becomes 0, whereas the next check shows that leaving out the name and the
    // other texts is refused.
    EXPECT_EQ(f.sort, 0);
    EXPECT_THROW(Friend::fromJson(json::parse(R"({"id":1,"state":1})")), RecordFormatError);
    const QRCodeModel q = QRCodeModel::fromJson(json::parse(R"({"id":1,"type":2,"state":0,"name":"n","url":"u"})"));
    EXPECT_EQ(q.type, 2);

    EXPECT_EQ(toString(CommandType::aiRes), "CommandType.aiRes");
    EXPECT_EQ(toString(CommandType::builtIn), "CommandType.builtIn");
}

TEST(RecordJson, SettingValuesKeepTheirJsonKind) {
    ConfigItem item;
    // The value field can hold different kinds, and the dumped text shows which was written: true
    // rather than 1, 14 without a fraction, and a text in quotes.
    item.value = true;
    EXPECT_EQ(item.toJson()["value"].dump(), "true");
    item.value = std::int64_t(14);
    EXPECT_EQ(item.toJson()["value"].dump(), "14");
    // The QString is spelled out because a bare literal is a character pointer, which can also
    // convert to bool.
    item.value = QString("x");
    EXPECT_EQ(item.toJson()["value"].dump(), "\"x\"");
    // The empty state is written as null, with the key still present.
    item.value = std::monostate();
    EXPECT_TRUE(item.toJson()["value"].is_null());
    EXPECT_TRUE(item.toJson()["options"].is_null());
}
