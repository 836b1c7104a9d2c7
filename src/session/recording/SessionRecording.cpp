#include "session/recording/SessionRecording.h"

#include "core/common/util/Task.h"
#include "core/logic/term/TermRecorder.h"
#include "session/codec/TerminalCodec.h"

#include <QDateTime>

namespace tolvex {

SessionRecording::SessionRecording() = default;

SessionRecording::~SessionRecording() { *_alive = false; }

void SessionRecording::start(const QString &hostAddress) {
    if (recorder && recorder->isOpen()) {
        startDetached(recorder->stop());
    }
    logName = TermRecorder::recordingName(QDateTime::currentDateTime(), hostAddress);
    recorder = std::make_shared<TermRecorder>(*logName);
    startDetached(recorder->start());
    isRecording = true;
}

QCoro::Task<> SessionRecording::stop() {
    auto alive = _alive;
    std::shared_ptr<TermRecorder> stopped = recorder;
    if (stopped) {
        auto stopping = stopped->stop();
        co_await stopping;
    }
    if (*alive) {
        isRecording = false;
    }
}

void SessionRecording::beginUtf8Stream() { _decoder = TerminalCodec::forLabel(QStringLiteral("utf-8")); }

void SessionRecording::writeUtf8(const QByteArray &bytes) {
    if (isRecording.value() && recorder) {
        recorder->write(_decoder->decode(bytes));
    }
}

void SessionRecording::end() {
    _decoder.reset();
    // A recording belongs to the connection it was started on, by hand or not.
    if (recorder) {
        startDetached(recorder->stop());
    }
    isRecording = false;
}

} // namespace tolvex
