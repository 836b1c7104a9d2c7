#pragma once

#include <QString>

namespace tolvex {

// Why a service request gave nothing.
struct HttpFailure {
    enum class Kind {
        network,        // no connection, reset, TLS failure
        connectTimeout, // the connection was not established in time
        status,         // an HTTP status outside 200..299
        decode,         // a JSON answer that does not parse
        tooLarge,       // a body past the request's size limit, not read further
        notLoggedIn,    // "401" while nobody is logged in
        hook,           // the token or login-expiry handling failed
        callback,       // the caller's onSuccess failed
    };

    Kind kind = Kind::network;
    int status = 0; // the HTTP status when one was received
    QString message;
};

} // namespace tolvex
