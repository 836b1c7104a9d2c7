#pragma once

#include "core/http/SessionUser.h"
#include "core/logic/stores/user/UserState.h"

#include <QCoroTask>

#include <memory>

namespace tolvex {

class Box;

// The user store: box "user", keyed by the user's id. The service client
// takes the token from it and logs out through it.
class UserServiceLogic : public Controller, public SessionUser {
public:
    static constexpr const char *kBoxName = "user";

    UserServiceLogic();

    UserState *state = nullptr;

    void onInit() override;

    // Refreshes the stored user from the service; true when the service gave
    // a user. Any other answer, or none, changes nothing.
    QCoro::Task<bool> fetchUser();
    // Stores the user and makes it the logged-in one.
    QCoro::Task<> addUser(std::shared_ptr<UserModel> user);
    // Deletes the user's record and logs out.
    QCoro::Task<> deleteUser(std::shared_ptr<UserModel> user);
    bool isLogin() const;

    // SessionUser
    bool isLoggedIn() const override { return isLogin(); }
    QString token() const override;
    void logOut() override;

    QCoro::Task<> load();

private:
    QCoro::Task<Box *> _openBox();
    QCoro::Task<> _forget(std::shared_ptr<UserModel> user);
    void _publish(std::shared_ptr<UserModel> user);

    Box *_box = nullptr;
};

// The user store the registry holds now: how start-up tells the service
// client where the logged-in user is.
SessionUser *registeredSessionUser();

} // namespace tolvex
