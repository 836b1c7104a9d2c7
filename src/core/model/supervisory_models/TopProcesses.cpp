#include "core/model/supervisory_models/TopProcesses.h"

#include <QByteArray>
#include <QStringDecoder>

namespace tolvex {

TopProcess TopProcess::fromJson(const MonitorJson &o) {
    using namespace monitor_json;
    if (!o.is_object()) {
        throw MonitorParseError("a process is not an object");
    }
    TopProcess p;
    if (!o.contains("pid") || !o.at("pid").is_number_integer()) {
        throw MonitorParseError("'pid' is missing or not an integer");
    }
    p.pid = o.at("pid").get<qint64>();
    if (!o.contains("name") || !o.at("name").is_string()) {
        throw MonitorParseError("'name' is missing or not a text");
    }
    p.name = QString::fromStdString(o.at("name").get<std::string>());
    p.cpu = number(o, "cpu");
    p.mem = number(o, "mem");
    p.mem_usage = optInt(o, "mem_usage");
    p.cmd64 = isAbsent(o, "cmd64") ? optText(o, "cmd_b64") : optText(o, "cmd64");
    p.exe = optText(o, "exe");
    // The probe writes the text "null" for a path it could not read; no executable path is that.
    if (p.exe == QLatin1String("null")) {
        p.exe.reset();
    }
    p.state = optText(o, "state");
    p.user = optText(o, "user");
    p.threads = optInt(o, "threads");
    p.ppid = optInt(o, "ppid");
    p.read_bytes = optInt(o, "read_bytes");
    p.write_bytes = optInt(o, "write_bytes");
    p.fd_count = optInt(o, "fd_count");
    return p;
}

QString TopProcess::decodedCmd() const {
    const QString failed = QStringLiteral(u"[解析失败]");
    const auto decoded = QByteArray::fromBase64Encoding(
        cmd64.value_or(QString()).toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return failed;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*decoded);
    return utf8.hasError() ? failed : text;
}

MonitorJson TopProcess::toJson() const {
    using namespace monitor_json;
    MonitorJson j = MonitorJson::object();
    j["pid"] = pid;
    j["name"] = name.toStdString();
    j["cpu"] = cpu;
    j["mem"] = mem;
    j["mem_usage"] = orNull(mem_usage);
    j["cmd64"] = orNull(cmd64);
    j["exe"] = orNull(exe);
    j["state"] = orNull(state);
    j["threads"] = orNull(threads);
    j["ppid"] = orNull(ppid);
    j["user"] = orNull(user);
    j["read_bytes"] = orNull(read_bytes);
    j["write_bytes"] = orNull(write_bytes);
    j["fd_count"] = orNull(fd_count);
    return j;
}

TopProcesses TopProcesses::fromJson(const MonitorJson &doc) {
    if (!doc.is_object() || !doc.contains("top_processes") || !doc.at("top_processes").is_array()) {
        throw MonitorParseError("'top_processes' is missing or not a list");
    }
    TopProcesses t;
    for (const auto &e : doc.at("top_processes")) {
        t.top_processes.push_back(TopProcess::fromJson(e));
    }
    return t;
}

MonitorJson TopProcesses::toJson() const {
    MonitorJson list = MonitorJson::array();
    for (const auto &p : top_processes) {
        list.push_back(p.toJson());
    }
    MonitorJson j = MonitorJson::object();
    j["top_processes"] = list;
    return j;
}

} // namespace tolvex
