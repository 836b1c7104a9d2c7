#include "session/probes/ProbeScripts.h"

#include "session/term/TermModel.h"

#include <QFile>

#include <array>

static void initProbeScripts() { Q_INIT_RESOURCE(probes); }

namespace tolvex {

QString ProbeScripts::resourcePath(Script script) {
    switch (script) {
    case Script::Network: return QStringLiteral(":/probes/network.sh");
    case Script::Cpu: return QStringLiteral(":/probes/cpu.sh");
    case Script::Memory: return QStringLiteral(":/probes/memory.sh");
    case Script::Disk: return QStringLiteral(":/probes/disk.sh");
    case Script::TopProcesses: return QStringLiteral(":/probes/top_processes.sh");
    case Script::History: return QStringLiteral(":/probes/history.sh");
    }
    return {};
}

const QString &ProbeScripts::text(Script script) {
    // Read once: the probes send them every few seconds.
    static const std::array<QString, 6> texts = [] {
        initProbeScripts();
        std::array<QString, 6> all;
        for (int i = 0; i < 6; ++i) {
            QFile f(resourcePath(static_cast<Script>(i)));
            if (f.open(QIODevice::ReadOnly)) {
                all[static_cast<std::size_t>(i)] = QString::fromUtf8(f.readAll());
            }
        }
        return all;
    }();
    return texts[static_cast<std::size_t>(script)];
}

const QString &ProbeScripts::command(Script script) {
    static const std::array<QString, 6> commands = [] {
        std::array<QString, 6> all;
        for (int i = 0; i < 6; ++i) {
            // The login shell only parses this line and becomes the bash.
            all[static_cast<std::size_t>(i)] = QStringLiteral("exec bash --noprofile --norc -c ") +
                                               TermModel::shellQuote(text(static_cast<Script>(i))) +
                                               QLatin1Char(' ') + QLatin1String(kProbeName);
        }
        return all;
    }();
    return commands[static_cast<std::size_t>(script)];
}

} // namespace tolvex
