#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace tolvex::ConnectionText {

// The progress and failure lines a session writes into its terminal.

QString connecting();
QString jumpChain(int count);
QString jumpConnecting(int k, const QString &name, const QString &address);
QString jumpConnected(int k);
QString jumpAuthenticating(int k);
QString jumpAuthenticated(int k);
QString targetConnected();
QString targetAuthenticating();
QString targetAuthenticated();
// "Authentication Failed: ..." for an SshAuthError, else "Connection Failed: ...";
// neither ends with a line break.
QString failure(const std::exception &error);
QString failure(std::exception_ptr error);
// An open session's end: the transport's reason, or the shell's end when the
// connection itself is still up (empty reason).
QString ended(const QString &reason);

QString serialInvalidParams();
// The reason for an open failure from the library's last error code (none: "null").
QString serialOpenFailed(const QString &portName, std::optional<int> errorCode);
QString serialWriteFailed(const QString &error);
QString serialDecodeFailed(const QString &error);
QString serialReadFailed(const QString &error);
QString serialDisconnected();
QString serialConnected(const QString &portName, int baudRate);
QString serialInitFailed(const QString &error);

} // namespace tolvex::ConnectionText
