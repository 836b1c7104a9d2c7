/*
 * Reads the top-process list from JSON, writes it back and decodes a command line on demand.
 * TopProcesses::fromJson hands each element to TopProcess::fromJson, and one failing process fails
 * the whole report, since the error is not caught on the way. The command line stays encoded in
 * cmd64 until decodedCmd is called, so an undecodable one does not spoil the report.
 */
#include "core/model/supervisory_models/TopProcesses.h"
#include "core/model/JsonFields.h"

#include <QByteArray>
#include <QStringDecoder>

#include <utility>

namespace tolvex {

TopProcess TopProcess::fromJson(const Json &o) {
    // These tables pair a JSON key with the member it fills, one table for each kind of reader
    // used below. A new field needs a row here and its own line in toJson.
    static constexpr std::pair<const char *, double TopProcess::*> kShares[] = {{"cpu", &TopProcess::cpu},
                                                                                {"mem", &TopProcess::mem}};
    static constexpr std::pair<const char *, std::optional<QString> TopProcess::*> kTexts[] = {
        {"exe", &TopProcess::exe}, {"state", &TopProcess::state}, {"user", &TopProcess::user}};
    static constexpr std::pair<const char *, std::optional<qint64> TopProcess::*> kCounts[] = {
        {"mem_usage", &TopProcess::mem_usage},   {"threads", &TopProcess::threads},
        {"ppid", &TopProcess::ppid},             {"read_bytes", &TopProcess::read_bytes},
        {"write_bytes", &TopProcess::write_bytes}, {"fd_count", &TopProcess::fd_count}};
    return readReport([&] {
        const JsonFields f("a process", o);
        TopProcess p;
        p.pid = f.integer("pid");
        p.name = f.text("name");
        for (const auto &[key, member] : kShares) {
            p.*member = f.number(key);
        }
        const auto cmd64 = f.optText("cmd64");
        // "cmd64" wins when both keys are there; toJson writes the value under "cmd64" whichever
        // key it came from.
        p.cmd64 = cmd64 ? cmd64 : f.optText("cmd_b64");
        for (const auto &[key, member] : kTexts) {
            p.*member = f.optText(key);
        }
        // The probe writes the text "null" for a path it could not read; no executable path is that.
        if (p.exe == QLatin1String("null")) {
            p.exe.reset();
        }
        for (const auto &[key, member] : kCounts) {
            p.*member = f.optInteger(key);
        }
        return p;
    });
}

QString TopProcess::decodedCmd() const {
    const QString failed = QStringLiteral(u"[解析失败]");
    // Without the abort flag Qt skips characters outside the Base64 alphabet and would return
    // altered bytes as a success. An absent cmd64 decodes to an empty command line, not to the
    // failure text.
    const auto decoded = QByteArray::fromBase64Encoding(
        cmd64.value_or(QString()).toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return failed;
    }
    // Stateless makes a multi-byte character cut off at the end an error; otherwise the decoder
    // would keep its first bytes and wait for more.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type must be QString: the decoder's result is converted only on this assignment, and
    // hasError() below tells nothing before that.
    const QString text = utf8(*decoded);
    return utf8.hasError() ? failed : text;
}

Json TopProcess::toJson() const {
    Json j = Json::object();
    j["pid"] = pid;
    j["name"] = name.toStdString();
    j["cpu"] = cpu;
    j["mem"] = mem;
    j["mem_usage"] = json::integer(mem_usage);
    j["cmd64"] = json::text(cmd64);
    j["exe"] = json::text(exe);
    j["state"] = json::text(state);
    j["threads"] = json::integer(threads);
    j["ppid"] = json::integer(ppid);
    j["user"] = json::text(user);
    j["read_bytes"] = json::integer(read_bytes);
    j["write_bytes"] = json::integer(write_bytes);
    j["fd_count"] = json::integer(fd_count);
    return j;
}

TopProcesses TopProcesses::fromJson(const Json &doc) {
    // An empty list is accepted and gives no processes; only a missing or mistyped one fails.
    if (!doc.is_object() || !doc.contains("top_processes") || !doc.at("top_processes").is_array()) {
        throw MonitorParseError("'top_processes' is missing or not a list");
    }
    TopProcesses t;
    for (const auto &e : doc.at("top_processes")) {
        t.top_processes.push_back(TopProcess::fromJson(e));
    }
    return t;
}

Json TopProcesses::toJson() const {
    Json list = Json::array();
    for (const auto &p : top_processes) {
        list.push_back(p.toJson());
    }
    Json j = Json::object();
    j["top_processes"] = list;
    return j;
}

} // namespace tolvex
