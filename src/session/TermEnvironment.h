#pragma once

#include "session/serial/SerialPort.h"
#include "session/term/SessionPrompts.h"

#include <QString>

namespace tolvex {

// What a session takes from its surroundings, given when it is made: the
// pauses of the connection and the monitor, where accepted host keys are
// kept, how a serial port is made and what it asks the user. Tests shorten
// the pauses, keep host keys in their own file and put a fake port and their
// own answers here.
struct TermEnvironment {
    // 1 s per hop, 2 s after the chain, 300 ms after authentication; the
    // monitor tick (1 s) and the pause before a failed history read is tried
    // again (1 s).
    struct Pauses {
        int hopMs = 1000;
        int chainMs = 2000;
        int authMs = 300;
        int tickMs = 1000;
        int historyRetryMs = 1000;
    };
    Pauses pauses;
    // Empty: "known_hosts" in the data folder.
    QString knownHostsPath;
    // Empty: the system's serial ports.
    SerialPortFactory serialPortFactory;
    // Host keys, keyboard-interactive prompts and ZMODEM files; empty: a host
    // key is refused, a prompt and a pick get no answer.
    SessionPrompts prompts;

    // The known-hosts file in use.
    QString knownHostsFile() const;
    // Makes the port a serial session opens.
    SerialPortFactory serialPorts() const;
};

} // namespace tolvex
