#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvex::emu {
class Buffer;
} // namespace tolvex::emu

namespace tolvex {

class TermModel;

// Follows the remote shell's directory from the lines the user enters: a
// "cd" moves the session's current directory once the remote side confirms
// the target is a directory.
class DirectoryTracker {
public:
    // True when the path is a directory on the session's machine; throws when the test cannot run.
    using PathCheck = std::function<QCoro::Task<bool>(std::shared_ptr<TermModel>, QString)>;

    // The session's own remote test.
    static PathCheck remoteCheck();

    // The path of the first "cd" in a line (possibly empty), or none.
    static std::optional<QString> cdTarget(const QString &line);
    // A cd path resolved against the current directory.
    static QString resolve(const QString &currentDir, const QString &path);
    // The last line of the buffer that holds more than blanks, as the prompt
    // and the command typed after it read.
    static QString lastLine(const emu::Buffer &buffer);

    // After Enter on the line: a cd to a directory that exists becomes the
    // session's current directory; anything else changes nothing.
    static QCoro::Task<> follow(std::shared_ptr<TermModel> session, QString line, PathCheck check);
};

} // namespace tolvex
