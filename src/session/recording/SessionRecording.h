#pragma once

#include "core/common/reactive/Observable.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tolvex {

class TermRecorder;
class TerminalCodec;

// The session's recording: started by hand or by the setting when the
// connection opens, fed the shell's output, ended with the connection.
class SessionRecording {
public:
    SessionRecording();
    ~SessionRecording();

    std::optional<QString> logName; // the last recording started
    std::shared_ptr<TermRecorder> recorder; // the last recorder made
    Rx<bool> isRecording{false};

    // A new recording of the host's session (the one running is closed first).
    void start(const QString &hostAddress);
    // Flushes and closes the recording.
    QCoro::Task<> stop();
    // A new UTF-8 stream begins: characters split between its chunks are kept whole.
    void beginUtf8Stream();
    // The stream's bytes, written while a recording runs.
    void writeUtf8(const QByteArray &bytes);
    // The connection ended: the recording is closed without waiting and the
    // stream's decoder dropped.
    void end();

private:
    std::unique_ptr<TerminalCodec> _decoder;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tolvex
