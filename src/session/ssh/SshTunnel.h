#pragma once

#include <utility>

namespace tolvex {

// One end of a socket pair whose other end is bridged to a direct TCP channel
// of an earlier client; a further client runs its transport over it.
class SshTunnel {
public:
    SshTunnel() = default;
    explicit SshTunnel(int fd) : _fd(fd) {}
    ~SshTunnel();
    SshTunnel(SshTunnel &&o) noexcept : _fd(std::exchange(o._fd, -1)) {}
    SshTunnel &operator=(SshTunnel &&o) noexcept;
    SshTunnel(const SshTunnel &) = delete;
    SshTunnel &operator=(const SshTunnel &) = delete;

    bool isValid() const { return _fd >= 0; }
    int release() { return std::exchange(_fd, -1); }

private:
    int _fd = -1;
};

} // namespace tolvex
