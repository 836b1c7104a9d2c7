#pragma once

#include "view/desktop/home/HomeServices.h"

#include <QHash>
#include <QStringList>
#include <QCoroTimer>
#include <QTimer>

#include <stdexcept>

namespace tolvex::test {

// Stands in for the stores, the service client and the account views.
class FakeHomeServices : public HomeServices {
    Q_OBJECT
public:
    QHash<QString, QVariant> settings;       // missing key: no record
    std::optional<QVariantMap> noticeAnswer; // the notice; nothing: none came
    std::optional<QString> readNotice;       // the status record's dismissed id
    bool statusLoaded = true;
    std::optional<QString> user;
    bool sessions = false;
    bool syncThrows = false;
    int syncDelayMs = 0;

    QStringList calls;  // what was asked, in order
    QList<QUrl> opened; // what reached the browser through the real openUrl
    std::optional<int> exitCode;

    FakeHomeServices() {
        urlOpener = [this](const QUrl &url) {
            opened << url;
            return true;
        };
    }

    QCoro::Task<std::optional<QVariant>> loadSetting(const QString &name) override {
        calls << QStringLiteral("loadSetting:") + name;
        if (!settings.contains(name)) {
            co_return std::nullopt;
        }
        co_return settings.value(name);
    }
    QCoro::Task<std::optional<QVariantMap>> latestNotice() override {
        calls << QStringLiteral("latestNotice");
        std::optional<QVariantMap> answer = noticeAnswer; // GCC 12 moves from a member named in co_return
        co_return answer;
    }
    std::optional<QString> noticeRead() const override { return statusLoaded ? readNotice : std::nullopt; }
    void dismissNotice(const QString &id) override {
        calls << QStringLiteral("dismissNotice:") + id;
        readNotice = id;
        emit statusChanged();
    }
    std::optional<QString> userName() const override { return user; }
    bool hasSessions() const override { return sessions; }
    QCoro::Task<> autoSync() override {
        calls << QStringLiteral("autoSync");
        if (syncDelayMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(syncDelayMs);
            co_await timer;
        }
        if (syncThrows) {
            throw std::runtime_error("upload failed");
        }
        calls << QStringLiteral("autoSync:done");
    }
    void openUserInfo() override { calls << QStringLiteral("openUserInfo"); }
    void exitProcess(int code) override {
        calls << QStringLiteral("exit:%1").arg(code);
        exitCode = code;
    }
};

} // namespace tolvex::test
