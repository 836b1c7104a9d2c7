#include "core/logic/stores/user/UserServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/http/HttpService.h"
#include "core/http/UserApi.h"
#include "core/model/RecordFormatError.h"
#include "core/storage/BoxStoreHelper.h"

#include <QDebug>
#include <QPointer>

namespace tolvex {

namespace {
BoxKey keyOf(const UserModel &user) { return user.id.value_or(QString()); }
} // namespace

UserServiceLogic::UserServiceLogic() : state(Registry::put<UserState>()) {}

SessionUser *registeredSessionUser() { return Registry::tryFind<UserServiceLogic>(); }

void UserServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

QCoro::Task<> UserServiceLogic::load() {
    QPointer<UserServiceLogic> self(this);
    Box *box = co_await _openBox();
    if (!self) {
        co_return;
    }
    const auto users = box->records<UserModel>();
    if (users.empty()) {
        co_return;
    }
    _publish(users.front());
    startDetached(fetchUser());
}

// The store may be replaced (restart, sign-out) while a coroutine of it waits:
// each one checks after its waits that the store is still there.
QCoro::Task<Box *> UserServiceLogic::_openBox() {
    if (!_box) {
        QPointer<UserServiceLogic> self(this);
        Box *box = co_await BoxStoreHelper::instance().openBox<UserModel>(QString::fromLatin1(kBoxName));
        if (!self) {
            co_return box;
        }
        _box = box;
    }
    co_return _box;
}

void UserServiceLogic::_publish(std::shared_ptr<UserModel> user) {
    // Observers hear of every assignment, also of the same record again.
    state->user.update([&](std::shared_ptr<UserModel> &held) { held = std::move(user); });
}

QCoro::Task<bool> UserServiceLogic::fetchUser() {
    if (!Registry::isRegistered<HttpService>()) {
        co_return false;
    }
    QPointer<UserServiceLogic> self(this);
    UserApi::User reply = co_await UserApi::getUserInfo();
    if (!self) {
        co_return false; // the store was replaced while the request ran
    }
    if (!reply.accepted()) {
        co_return false;
    }
    if (!reply.data) {
        qDebug().noquote() << "user answer not readable:" << reply.dataError;
        co_return false;
    }
    std::shared_ptr<UserModel> user = std::move(*reply.data);
    Box *box = co_await _openBox();
    if (!self) {
        co_return false;
    }
    co_await box->put(keyOf(*user), user);
    if (!self) {
        co_return false;
    }
    _publish(std::move(user));
    co_return true;
}

QCoro::Task<> UserServiceLogic::addUser(std::shared_ptr<UserModel> user) {
    QPointer<UserServiceLogic> self(this);
    Box *box = co_await _openBox();
    if (!self) {
        co_return;
    }
    co_await box->put(keyOf(*user), user);
    if (!self) {
        co_return;
    }
    _publish(std::move(user));
}

QCoro::Task<> UserServiceLogic::deleteUser(std::shared_ptr<UserModel> user) {
    QPointer<UserServiceLogic> self(this);
    co_await _forget(std::move(user));
    if (!self) {
        co_return;
    }
    _publish(nullptr);
}

QCoro::Task<> UserServiceLogic::_forget(std::shared_ptr<UserModel> user) {
    QPointer<UserServiceLogic> self(this);
    Box *box = co_await _openBox();
    if (!self) {
        co_return;
    }
    if (user) {
        co_await box->deleteKey(keyOf(*user));
    }
}

bool UserServiceLogic::isLogin() const { return state->user() != nullptr; }

QString UserServiceLogic::token() const {
    const auto &user = state->user();
    return user && user->token ? *user->token : QString();
}

void UserServiceLogic::logOut() {
    std::shared_ptr<UserModel> current = state->user();
    // The token goes at once, so the next request carries none.
    _publish(nullptr);
    startDetached(_forget(std::move(current)));
}

} // namespace tolvex
