#include "session/ssh/SshTunnel.h"

#include <unistd.h>

namespace tolvex {

SshTunnel::~SshTunnel() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

SshTunnel &SshTunnel::operator=(SshTunnel &&o) noexcept {
    if (this != &o) {
        if (_fd >= 0) {
            ::close(_fd);
        }
        _fd = std::exchange(o._fd, -1);
    }
    return *this;
}

} // namespace tolvex
