/*
 * Fetches the remote shell history through the injected command runner and publishes it in the
 * observable list. read() loops over attempts: a parsed result, an absent history file or a
 * refused channel ends it, while other failures lead to a pause and another attempt. The shared
 * _alive flag is tested after the waits, before members are used, since the object may be
 * destroyed while the coroutine is suspended.
 */
#include "session/history/RemoteHistory.h"

#include "core/common/util/Delay.h"
#include "session/probes/ProbeReports.h"
#include "session/probes/ProbeScripts.h"

#include <QDebug>

#include <algorithm>
#include <set>

namespace tolvex {

RemoteHistory::RemoteHistory(Execute execute, Open open, Refused refused, const TermEnvironment &environment)
    : _execute(std::move(execute)), _open(std::move(open)), _refused(std::move(refused)), _environment(environment) {}

RemoteHistory::~RemoteHistory() { *_alive = false; }

std::optional<QStringList> RemoteHistory::fromOutput(const QString &output) {
    const QString text = output.trimmed();
    // None differs from an empty list: read() leaves the old history alone on none, but output
    // holding only comments replaces it with an empty one.
    if (text.isEmpty() || text.contains(QStringLiteral("No history file"))) {
        return std::nullopt;
    }
    QStringList lines;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) {
            lines << line;
        }
    }
    // Walking back keeps each command at its latest place.
    QStringList kept;
    // For "ls", "cd", "ls" the walk back keeps "ls", then "cd", and the reversal gives "cd", "ls".
    std::set<QString> seen;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (seen.insert(*it).second) {
            kept << *it;
        }
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

QCoro::Task<> RemoteHistory::read(int tries) {
    auto alive = _alive;
    for (int tryNo = 1;; ++tryNo) {
        try {
            auto running = _execute(ProbeScripts::historyCommand());
            const SshExecResult r = co_await running;
            if (!*alive) {
                co_return;
            }
            const std::optional<QStringList> lines = fromOutput(ProbeReports::text(r.out));
            if (!lines) {
                qDebug().noquote() << QStringLiteral(u"[历史] 没有找到历史文件");
                co_return;
            }
            history.assign(std::vector<QString>(lines->begin(), lines->end()));
            qDebug().noquote() << QStringLiteral(u"[历史] 已写入 %1 条去重历史命令").arg(lines->size());
            co_return;
        } catch (const SshChannelRefused &e) {
            // Not a failed read: the read starts afresh at the next tick.
            if (*alive) {
                _refused(e);
            }
            co_return;
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral(u"[历史] 获取失败: ") << e.what();
        }
        // Bounded and paced: a host that cannot answer is not asked in a loop.
        if (tryNo >= tries || !*alive || !_open()) {
            co_return;
        }
        // The pause stands outside the handlers because co_await is not allowed inside a catch
        // block.
        auto resting = delayMs(_environment.pauses.historyRetryMs);
        co_await resting;
        if (!*alive) {
            co_return;
        }
    }
}

} // namespace tolvex
