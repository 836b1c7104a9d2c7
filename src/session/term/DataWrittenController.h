#pragma once

#include <QMetaObject>
#include <QObject>
#include <QStringList>

namespace tolvex {

// The broadcast behind TermLogic::onDataWritten: every listener gets every
// announcement, delivered on the event loop after the emitting step.
class DataWrittenController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Queued, so a listener sees the chunk already written into the terminal.
    void add(const QStringList &event) {
        QMetaObject::invokeMethod(
            this, [this, event] { emit dataWritten(event); }, Qt::QueuedConnection);
    }
signals:
    void dataWritten(const QStringList &event);
};

} // namespace tolvex
