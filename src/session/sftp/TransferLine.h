#pragma once

#include "session/ssh/ChannelBudget.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tolvex {

class FileManager;

// Where a transfer run waits for its turn. Each transfer holds an SFTP
// channel of its own while it runs, so one connection carries only a few at
// once and never more than its server's session budget leaves for the shell,
// the file manager and the probes (ChannelBudget); the others wait in the
// order they came, their tasks marked waiting. A task paused or cancelled
// meanwhile leaves the line.
class TransferLine {
public:
    // The run's turn, holding its channel's place: none when the task left the
    // line. A task whose session is gone gets a turn at once and fails on its own.
    static QCoro::Task<std::optional<ChannelBudget::Lease>> turn(std::shared_ptr<FileManager> task);
    // After the server refused the turn's channel: the budget learns from it,
    // and the run waits until a channel is given back (at most a pause) before
    // it asks for a turn again.
    static QCoro::Task<> afterRefusal(std::shared_ptr<FileManager> task, ChannelBudget::Lease turn);

    // The longest of those waits.
    static constexpr int kRefusalPauseMs = 1000;
    // Refusals in a row after which a run fails with the server's answer.
    static constexpr int kRefusalsInARow = 10;
};

} // namespace tolvex
