#pragma once

namespace tolvex {

// Serves OpenSSL's random bytes (and so libssh's, which asks for fresh padding
// on every packet it sends) straight from the kernel's generator. OpenSSL's own
// generator re-keys on each call and, once its code has gone cold between two
// keystrokes, takes ~35 µs where getrandom takes ~4 µs. Safe to call often
// and from any thread; only the first call has an effect.
void useSystemRandom();

} // namespace tolvex
