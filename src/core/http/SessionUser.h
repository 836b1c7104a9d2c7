#pragma once

#include <QString>

namespace tolvex {

// What the service client needs of the logged-in user. The user store
// implements it and installs itself with HttpService::setSessionUser.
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
