#pragma once

#include "core/common/registry/Registry.h"
#include "core/common/util/Toast.h"
#include "core/http/HttpService.h"
#include "support/FakeService.h"
#include "support/RunTask.h"
#include "support/ToastRecorder.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEvent>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tolvex::test {

// A user store stand-in: logged in or not, with a token.
class FakeSessionUser : public SessionUser {
public:
    bool loggedIn = false;
    QString currentToken;
    int logOuts = 0;

    bool isLoggedIn() const override { return loggedIn; }
    QString token() const override { return currentToken; }
    void logOut() override {
        ++logOuts;
        loggedIn = false;
        currentToken.clear();
    }
    void logIn(const QString &token) {
        loggedIn = true;
        currentToken = token;
    }
};

// The shared client pointed at a fresh fake service, with the toasts, the
// login navigation and the user recorded.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake.start());
        service = Registry::put<HttpService>([this]() -> SessionUser * { return &user; },
                                             CredentialStore(CredentialStore::Mode::FileOnly));
        ASSERT_TRUE(service->setBaseUrl(fake.baseUrl()));
        service->setLoginNavigator([this] { ++loginPagesShown; });
        ToastRecorder::install([this](const ToastMessage &t) { toasts.push_back(t); });
    }

    void TearDown() override {
        Registry::remove<ToastPresenter>();
        service = nullptr;
        Registry::instance().clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <class T>
    static T run(QCoro::Task<T> &&task) {
        return runTask(std::move(task));
    }

    const RecordedRequest &lastRequest() const { return fake.requests().back(); }

    FakeService fake;
    HttpService *service = nullptr; // the registry's
    FakeSessionUser user;
    std::vector<ToastMessage> toasts;
    int loginPagesShown = 0;
};

} // namespace tolvex::test
