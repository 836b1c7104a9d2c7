#pragma once

#include "core/common/registry/Controller.h"
#include "core/common/util/UrlUtil.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace tolvex {

// What the home window, the side menu and the close flow need of the stores,
// the service client and the account views. The default answers are those of
// an empty installation with no service; the application registers a subclass
// wired to the real stores (Registry::put<HomeServices>(std::unique_ptr<HomeServices>(...))).
class HomeServices : public Controller {
    Q_OBJECT
public:
    // The registered instance; registers the defaults when none is.
    static HomeServices &current();

    // A setting's value by name; nothing when the record is missing.
    virtual QCoro::Task<std::optional<QVariant>> loadSetting(const QString &name);

    // The newest notice ("id", "title", "content", "url"); nothing when the
    // request failed or the service gave none.
    virtual QCoro::Task<std::optional<QVariantMap>> latestNotice();

    // The status record's last dismissed notice id; nothing while the record is not loaded.
    virtual std::optional<QString> noticeRead() const;
    // Stores the id as the last dismissed notice (emits statusChanged once stored).
    virtual void dismissNotice(const QString &id);

    // The logged-in user's name; nothing when no user is logged in.
    virtual std::optional<QString> userName() const;

    // Whether the terminal page holds a session in its main or its split pane.
    virtual bool hasSessions() const;

    // The cloud upload run before closing when "sync_time" is 1.
    virtual QCoro::Task<> autoSync();

    // Opens an http or https link through urlOpener; any other scheme, or a
    // link the opener refuses, throws UrlOpenError.
    virtual void openUrl(const QUrl &url);

    // Opens the account dialog of a logged-in user.
    virtual void openUserInfo();

    // Ends the process.
    virtual void exitProcess(int code);

    // The external browser; tests put a recorder here.
    UrlOpener urlOpener = openInSystemBrowser;

signals:
    void statusChanged();
    void userChanged();
    void sessionsChanged();
};

} // namespace tolvex
