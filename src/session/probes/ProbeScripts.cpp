/*
 * Builds the bash command lines that run the probes from scripts stored as Qt resources. The first
 * call of text() loads all the scripts, and the two command functions each join and quote their
 * part once, then return the same string.
 */
#include "session/probes/ProbeScripts.h"

#include "session/term/TermModel.h"

#include <QFile>

#include <array>

// Q_INIT_RESOURCE declares an external function and so can't be used inside a namespace, which is
// why this stands outside tolvex.
static void initProbeScripts() { Q_INIT_RESOURCE(probes); }

namespace tolvex {

namespace {
// text() casts 0 to 6 to Script and uses the value as an index, so this has to change along with
// the enum.
constexpr int kScripts = 7;

// The login shell only parses this line and becomes the bash.
QString inBash(const QString &script) {
    // Bash takes the word after the -c script as $0, so the probe name doesn't arrive as a first
    // argument.
    return QStringLiteral("exec bash --noprofile --norc -c ") + TermModel::shellQuote(script) + QLatin1Char(' ') +
           QLatin1String(ProbeScripts::kProbeName);
}
} // namespace

QString ProbeScripts::resourcePath(Script script) {
    switch (script) {
    case Script::Network: return QStringLiteral(":/probes/network.sh");
    case Script::Cpu: return QStringLiteral(":/probes/cpu.sh");
    case Script::Memory: return QStringLiteral(":/probes/memory.sh");
    case Script::Disk: return QStringLiteral(":/probes/disk.sh");
    case Script::TopProcesses: return QStringLiteral(":/probes/top_processes.sh");
    case Script::History: return QStringLiteral(":/probes/history.sh");
    case Script::Shell: return QStringLiteral(":/probes/probe_shell.sh");
    }
    return {};
}

const QString &ProbeScripts::text(Script script) {
    // Read once: the history is sent with every connection.
    static const std::array<QString, kScripts> texts = [] {
        initProbeScripts();
        std::array<QString, kScripts> all;
        for (int i = 0; i < kScripts; ++i) {
            QFile f(resourcePath(static_cast<Script>(i)));
            if (f.open(QIODevice::ReadOnly)) {
                all[static_cast<std::size_t>(i)] = QString::fromUtf8(f.readAll());
            }
        }
        return all;
    }();
    return texts[static_cast<std::size_t>(script)];
}

const QString &ProbeScripts::shellCommand() {
    // The functions first; the request loop runs last.
    static const QString command = inBash(text(Script::Network) + text(Script::Cpu) + text(Script::Memory) +
                                          text(Script::Disk) + text(Script::TopProcesses) + text(Script::Shell));
    return command;
}

const QString &ProbeScripts::historyCommand() {
    static const QString command = inBash(text(Script::History));
    return command;
}

// CPU and top processes take two requests each: the begin word opens the measuring window, and the
// output of the second is the report.
const char *ProbeScripts::request(Step step) {
    switch (step) {
    case Step::Network: return "network";
    case Step::CpuBegin: return "cpu_begin";
    case Step::Cpu: return "cpu";
    case Step::Memory: return "memory";
    case Step::Disk: return "disk";
    case Step::TopBegin: return "top_begin";
    case Step::TopProcesses: return "top";
    }
    return "";
}

} // namespace tolvex
