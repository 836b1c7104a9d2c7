#include "core/common/util/SystemRandom.h"

#include <openssl/rand.h>

#include <sys/random.h>

#include <cerrno>
#include <mutex>

namespace tolvex {
namespace {

int systemBytes(unsigned char *buf, int num) {
    // A signal may cut a long read short, and older kernels hand out at most 32 MiB a call.
    while (num > 0) {
        const ssize_t n = getrandom(buf, static_cast<size_t>(num), 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 0;
        }
        buf += n;
        num -= static_cast<int>(n);
    }
    return 1;
}

// The kernel mixes in its own entropy: what a caller adds is not needed.
int ignoreSeed(const void *, int) { return 1; }
int ignoreAdd(const void *, int, double) { return 1; }
int ready() { return 1; }

const RAND_METHOD kSystem = {ignoreSeed, systemBytes, nullptr, ignoreAdd, systemBytes, ready};

} // namespace

void useSystemRandom() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The method table is the one way OpenSSL 3 still offers to replace
        // its generator for every caller in the process, libssh included.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        RAND_set_rand_method(&kSystem);
#pragma GCC diagnostic pop
    });
}

} // namespace tolvex
