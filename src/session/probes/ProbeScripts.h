#pragma once

#include <QString>

namespace tolvex {

// The shell scripts the remote probes run, compiled in from scripts/*.sh and
// sent as they are. Each prints one JSON document (or, for the history, text).
class ProbeScripts {
public:
    enum class Script { Network, Cpu, Memory, Disk, TopProcesses, History };

    // The file's text, byte for byte.
    static const QString &text(Script script);
    // The resource path of the file (":/probes/<name>.sh").
    static QString resourcePath(Script script);
    // What the session runs: the script in a bash that reads no start-up
    // file, whatever the login shell, named kProbeName so the top-process
    // probe can leave the probes' own shells out.
    static const QString &command(Script script);

    static constexpr const char *kProbeName = "tolvex-probe";
};

} // namespace tolvex
