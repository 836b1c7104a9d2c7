#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tolvex::test {

// Messages written to the debug console while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() {
        lines().clear();
        _previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { lines() << text; });
    }
    ~ConsoleCapture() { qInstallMessageHandler(_previous); }
    static QStringList &lines() {
        static QStringList l;
        return l;
    }

private:
    QtMessageHandler _previous;
};

} // namespace tolvex::test
