#pragma once

#include <QString>

namespace tolvex {

// The shell scripts the remote probes run, compiled in from scripts/*.sh.
// The periodic probes are functions of one long-lived probe shell per
// session (see shellCommand); the history runs on an exec channel of its own.
class ProbeScripts {
public:
    enum class Script { Network, Cpu, Memory, Disk, TopProcesses, History, Shell };

    // What the probe shell is asked for, one request each. The CPU and the
    // top-process reports cover the window between their two requests.
    enum class Step { Network, CpuBegin, Cpu, Memory, Disk, TopBegin, TopProcesses };

    // The file's text, byte for byte.
    static const QString &text(Script script);
    // The resource path of the file (":/probes/<name>.sh").
    static QString resourcePath(Script script);
    // The probe shell's command line: a bash that reads no start-up file,
    // whatever the login shell, with every periodic probe's function, reading
    // its requests from the channel's input; named kProbeName so the
    // top-process probe can leave the probes' own shells out.
    static const QString &shellCommand();
    // The history script's command line, in such a bash.
    static const QString &historyCommand();
    // The request's probe name as the probe shell knows it.
    static const char *request(Step step);

    static constexpr const char *kProbeName = "tolvex-probe";
};

} // namespace tolvex
