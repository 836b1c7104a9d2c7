#include "view/desktop/home/HomeServices.h"

#include "core/common/registry/Registry.h"

#include <QCoreApplication>

namespace tolvex {

HomeServices &HomeServices::current() {
    if (auto *s = Registry::tryFind<HomeServices>()) {
        return *s;
    }
    // Application-wide: never tied to the page or dialog on screen.
    ScopeGuard noScope(Registry::kNoScope);
    return *Registry::put<HomeServices>();
}

QCoro::Task<std::optional<QVariant>> HomeServices::loadSetting(const QString &) { co_return std::nullopt; }

QCoro::Task<std::optional<QVariantMap>> HomeServices::latestNotice() { co_return std::nullopt; }

std::optional<QString> HomeServices::noticeRead() const { return std::nullopt; }

void HomeServices::dismissNotice(const QString &) {}

std::optional<QString> HomeServices::userName() const { return std::nullopt; }

bool HomeServices::hasSessions() const { return false; }

QCoro::Task<> HomeServices::autoSync() { co_return; }

void HomeServices::openUrl(const QUrl &url) {
    // A refusal reaches the error log through the guarded event loop.
    tolvex::openUrl(url.toString(QUrl::FullyEncoded), urlOpener);
}

void HomeServices::openUserInfo() {}

void HomeServices::exitProcess(int code) { QCoreApplication::exit(code); }

} // namespace tolvex
