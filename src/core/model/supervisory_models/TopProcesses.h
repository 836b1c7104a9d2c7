#pragma once

#include "core/model/supervisory_models/MonitorParseError.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolvex {

// One process of the top-process report.
struct TopProcess {
    qint64 pid = 0;
    QString name;
    double cpu = 0;
    double mem = 0;
    std::optional<qint64> mem_usage;
    std::optional<QString> cmd64;
    std::optional<QString> exe;
    std::optional<QString> state;
    std::optional<qint64> threads;
    std::optional<qint64> ppid;
    std::optional<QString> user;
    std::optional<qint64> read_bytes;
    std::optional<qint64> write_bytes;
    std::optional<qint64> fd_count;

    // Fails on a missing required or a mistyped value.
    static TopProcess fromJson(const Json &object);
    // The command line; "[解析失败]" when it is not Base64 of UTF-8.
    QString decodedCmd() const;
    Json toJson() const;
};

struct TopProcesses {
    std::vector<TopProcess> top_processes;

    static TopProcesses fromJson(const Json &document);
    Json toJson() const;
};

} // namespace tolvex
