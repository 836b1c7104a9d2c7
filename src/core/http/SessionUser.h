#pragma once

#include <QString>

namespace tolvex {

// What the service client needs of the logged-in user. The user store
// implements it; the client is told at construction how to find it.
class SessionUser {
public:
    virtual ~SessionUser() = default;

    virtual bool isLoggedIn() const = 0;
    // The service token of the logged-in user; empty when there is none.
    virtual QString token() const = 0;
    // Forgets the logged-in user (the box write is not awaited).
    virtual void logOut() = 0;
};

} // namespace tolvex
