#include "LrzszPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

extern char **environ;

namespace tolvex::test {

namespace {

void writeAll(int fd, const std::string &bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return; // the child is gone; the run notices at its exit
        }
        at += static_cast<std::size_t>(n);
    }
}

// Damages bytes of one direction: one every `every` bytes counted from the
// start (so where they land does not depend on how reads split the stream,
// only on what the peer sent up to there) and the placed flips. A byte that
// a marker begun at the end of a read may still want to damage is held back
// until the marker is decided.
class Flipper {
public:
    Flipper(std::uint64_t every, std::vector<LrzszPeer::Flip> flips) : _every(every) {
        for (auto &f : flips) {
            _longest = std::max(_longest, f.marker.size());
            _flips.push_back({std::move(f)});
        }
        _armed = _flips.size();
    }
    // The bytes that may go on now, damaged as due.
    std::string pass(std::string_view bytes) {
        if (_armed == 0 && _due.empty() && _held.empty()) {
            std::string out(bytes);
            for (char &c : out) {
                c = counted(c);
            }
            return out;
        }
        for (const char c : bytes) {
            take(c);
        }
        std::uint64_t keepFrom = _count;
        for (const auto &a : _flips) {
            if (a.done || a.flip.marker.empty()) {
                continue;
            }
            const std::string &m = a.flip.marker;
            for (std::size_t k = std::min(m.size() - 1, _recent.size()); k > 0; --k) {
                if (a.flip.at < k && _recent.compare(_recent.size() - k, k, m, 0, k) == 0) {
                    keepFrom = std::min(keepFrom, _count - k + a.flip.at);
                }
            }
        }
        const std::uint64_t heldFrom = _count - _held.size();
        const auto n = static_cast<std::size_t>(std::max(keepFrom, heldFrom) - heldFrom);
        std::string out = _held.substr(0, n);
        _held.erase(0, n);
        return out;
    }
    // What is held back: the sender stopped, so no marker ends in it.
    std::string release() {
        std::string out;
        out.swap(_held);
        return out;
    }
    bool holding() const { return !_held.empty(); }
    int placed() const { return _placed; } // placed flips that found their byte

private:
    struct Armed {
        LrzszPeer::Flip flip;
        int seen = 0;
        bool done = false;
    };
    // The next byte of the stream, with the every-so-many flip if due.
    char counted(char c) {
        ++_count;
        return _every != 0 && _count % _every == 0 ? static_cast<char>(c ^ 0x01) : c;
    }
    void take(char c) {
        const std::uint64_t pos = _count;
        _recent.push_back(c);
        if (_recent.size() > _longest) {
            _recent.erase(0, _recent.size() - _longest);
        }
        _held.push_back(counted(c));
        for (auto &a : _flips) {
            if (a.done) {
                continue;
            }
            const std::string &m = a.flip.marker;
            const bool ends = !m.empty() && _recent.size() >= m.size() &&
                              _recent.compare(_recent.size() - m.size(), m.size(), m) == 0;
            if (m.empty() || (ends && ++a.seen == a.flip.occurrence)) {
                a.done = true;
                --_armed;
                _due.push_back({m.empty() ? a.flip.at : pos + 1 - m.size() + a.flip.at, a.flip.mask});
            }
        }
        const std::uint64_t heldFrom = _count - _held.size();
        for (auto it = _due.begin(); it != _due.end();) {
            if (it->first >= heldFrom && it->first < _count) {
                _held[static_cast<std::size_t>(it->first - heldFrom)] ^= static_cast<char>(it->second);
                ++_placed;
                it = _due.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::uint64_t _every;
    std::uint64_t _count = 0; // bytes taken
    std::vector<Armed> _flips;
    std::size_t _armed = 0; // flips still looking for their place
    std::size_t _longest = 0;
    std::string _recent;                                      // the last bytes taken, as sent
    std::string _held;                                        // taken, not passed on; ends at _count
    std::vector<std::pair<std::uint64_t, std::uint8_t>> _due; // offsets still to damage
    int _placed = 0;
};

// How long the relay sits without bytes before it looks whether the child waits for us.
constexpr int kIdlePollMs = 20;

std::size_t unread(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? static_cast<std::size_t>(n) : 1;
}

// The child sleeps in a read of its input and nothing is in either pipe: it
// waits for us, and stays so until we write or its own timer runs out.
bool childWaits(pid_t pid, int in, int out) {
    if (unread(in) != 0 || unread(out) != 0) {
        return false;
    }
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long nr = -1;
    std::string fd;
    syscall >> nr >> fd;
    return nr == SYS_read && fd == "0x0" && unread(in) == 0 && unread(out) == 0;
}

} // namespace

LrzszPeer::Result LrzszPeer::run(const Options &o) {
    Result result;
    ::signal(SIGPIPE, SIG_IGN);
    int toChild[2];
    int fromChild[2];
    int errChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0 || ::pipe(errChild) != 0) {
        result.reason = "pipe failed";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errChild[1], 2);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1], errChild[0], errChild[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    posix_spawn_file_actions_addchdir_np(&actions, o.remoteDir.c_str());
    std::vector<char *> argv;
    for (const auto &a : o.argv) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    // The peer's messages, which the tests read, in the C locale whatever this machine's is.
    std::vector<std::string> envText;
    for (char **e = environ; *e; ++e) {
        const std::string_view v(*e);
        if (!v.starts_with("LC_") && !v.starts_with("LANG=") && !v.starts_with("LANGUAGE=")) {
            envText.emplace_back(v);
        }
    }
    envText.emplace_back("LC_ALL=C");
    std::vector<char *> envp;
    for (auto &v : envText) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    ::close(errChild[1]);
    if (spawned != 0) {
        result.reason = std::string("cannot start ") + argv[0];
        return result;
    }
    const int in = toChild[1];
    const int out = fromChild[0];
    const int err = errChild[0];
    ::fcntl(err, F_SETFL, O_NONBLOCK);

    emu::ZModemEngine engine([&](char c) { result.plain.push_back(c); });
    Flipper fromFlip(o.flipFromChild ? o.flipEvery : 0, o.flipFromChild ? o.flips : std::vector<Flip>{});
    Flipper toFlip(o.flipFromChild ? 0 : o.flipEvery, o.flipFromChild ? std::vector<Flip>{} : o.flips);
    auto send = [&](const std::string &bytes) {
        if (!bytes.empty()) {
            // Our answers go out whole: nothing waits for their next bytes.
            writeAll(in, toFlip.pass(bytes) + toFlip.release());
        }
    };

    std::ofstream receiving;
    std::string receivingName;
    std::size_t nextSend = 0;
    std::unique_ptr<std::ifstream> sending;
    std::uint64_t sendOffset = 0;
    std::uint64_t sendCount = 0;
    bool sendingData = false;

    auto nextOffer = [&]() {
        if (nextSend < o.sendFiles.size()) {
            const auto &path = o.sendFiles[nextSend];
            emu::ZModemFileInfo info;
            info.name = path.filename().string();
            info.length = std::filesystem::file_size(path);
            info.mode = "100644";
            info.filesRemaining = static_cast<std::uint32_t>(o.sendFiles.size() - nextSend);
            info.bytesRemaining = *info.length;
            engine.offerFile(info);
        } else {
            engine.finishTransfer();
        }
    };
    auto handle = [&](std::vector<emu::ZModemEngine::Event> events) {
        using K = emu::ZModemEngine::EventKind;
        for (auto &e : events) {
            switch (e.kind) {
            case K::FileOffered: {
                result.offered.push_back(e.info.name);
                const auto at = o.decide ? o.decide(e.info) : std::optional<std::uint64_t>(0);
                if (!at) {
                    engine.skipFile();
                    break;
                }
                receivingName = e.info.name;
                receiving.open(o.localDir / receivingName, *at ? std::ios::binary | std::ios::in | std::ios::out
                                                               : std::ios::binary | std::ios::trunc | std::ios::out);
                receiving.seekp(static_cast<std::streamoff>(*at));
                engine.acceptFile(*at);
                break;
            }
            case K::FileData: receiving.write(e.data.data(), static_cast<std::streamsize>(e.data.size())); break;
            case K::FileEnd:
                receiving.close();
                result.received.push_back(receivingName);
                break;
            case K::FileAccepted:
                result.acceptedAt.push_back(e.offset);
                sending = std::make_unique<std::ifstream>(o.sendFiles[nextSend], std::ios::binary);
                sending->seekg(static_cast<std::streamoff>(e.offset));
                sendOffset = e.offset;
                sendCount = 0;
                sendingData = true;
                break;
            case K::FileSkipped:
                ++result.skipped;
                sendingData = false;
                ++nextSend;
                nextOffer();
                break;
            case K::ReadyToSend:
                if (sendingData || (sending && nextSend < o.sendFiles.size())) {
                    // the last file's EOF was taken
                    sendingData = false;
                    sending.reset();
                    ++nextSend;
                }
                nextOffer();
                break;
            case K::Finished:
                result.finished = true;
                result.ok = e.ok;
                result.reason = e.reason;
                break;
            }
            send(engine.takeOutgoing());
        }
        send(engine.takeOutgoing());
    };

    auto deliver = [&](const std::string &chunk) {
        if (chunk.empty()) {
            return;
        }
        if (!engine.isFinished()) {
            handle(engine.feed(chunk));
        } else {
            result.plain += chunk;
        }
    };

    const auto deadline = std::chrono::steady_clock::now() + o.limit;
    std::string buffer(o.readChunk, '\0');
    bool childOutOpen = true;
    while (childOutOpen) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            break;
        }
        // Stream our file while the peer's window has room.
        if (sendingData && sending && engine.isSendingData()) {
            std::uint64_t room = engine.sendRoom();
            while (room > 0 && sendingData) {
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, buffer.size()));
                sending->read(buffer.data(), static_cast<std::streamsize>(want));
                const auto got = static_cast<std::size_t>(sending->gcount());
                if (got > 0) {
                    engine.queueData(sendOffset + sendCount, std::string_view(buffer.data(), got));
                    sendCount += got;
                    room -= std::min<std::uint64_t>(room, got);
                }
                if (got < want) {
                    engine.finishSending(sendOffset + sendCount);
                    sendingData = false;
                }
                send(engine.takeOutgoing());
            }
        }
        pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
        const int ready = ::poll(fds, 2, kIdlePollMs);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready == 0 && childWaits(pid, in, out)) {
            if (fromFlip.holding()) {
                deliver(fromFlip.release());
            } else if (!engine.isFinished()) {
                // As long as the child waits our timer would run out: take it as run out now.
                ++result.timeouts;
                handle(engine.timedOut());
            }
            continue;
        }
        if (fds[1].revents & POLLIN) {
            char eb[4096];
            const ssize_t n = ::read(err, eb, sizeof eb);
            if (n > 0) {
                result.childStderr.append(eb, static_cast<std::size_t>(n));
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = ::read(out, buffer.data(), buffer.size());
            if (n <= 0) {
                childOutOpen = false;
                break;
            }
            deliver(fromFlip.pass(std::string_view(buffer.data(), static_cast<std::size_t>(n))));
        }
    }
    deliver(fromFlip.release());
    result.flipsPlaced = fromFlip.placed() + toFlip.placed();
    ::close(in);
    if (result.timedOut) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    char eb[4096];
    ssize_t n;
    ::fcntl(err, F_SETFL, 0);
    while ((n = ::read(err, eb, sizeof eb)) > 0) {
        result.childStderr.append(eb, static_cast<std::size_t>(n));
    }
    ::close(out);
    ::close(err);
    return result;
}

} // namespace tolvex::test
