#pragma once

#include "core/common/registry/Controller.h"
#include "core/common/util/UrlUtil.h"
#include "core/logic/pages/configs/ConfigsState.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QTemporaryDir;

namespace tolvex {

class ActiveStatusServiceLogic;
class ActiveStatusState;
class ConfigServiceLogic;
class ThemeColorController;
class UserServiceLogic;

// The settings page's controller and the update check. Registered at start by
// the hosts page's controller; lives for the whole run. Everything runs on
// the UI thread.
class ConfigsLogic : public Controller {
    Q_OBJECT
public:
    // This build; a build number above it is newer.
    static constexpr std::int64_t kBuildNumber = 18;
    static constexpr int kListDelayMs = 3000;
    static constexpr const char *kPublicKeySetting = "update_public_key";
    static constexpr const char *kSiteSetting = "site_url";
    static constexpr const char *kQrFallbackSetting = "qrcode_fallback_url";

    // A downloaded installer whose signature held, offered to the user.
    struct UpdateOffer {
        QString installerPath;
        std::int64_t versNum = 0;
        QString note;
        QString shownName; // the name the address gives; never used as a path
    };
    // Shows the offer (the view's update overlay); empty: the offer is only logged.
    using OfferPresenter = std::function<void(const UpdateOffer &)>;

    using ErrorCallback = std::function<void(const QString &error)>;
    using ProgressCallback = std::function<void(qint64 received, qint64 total)>;
    using DoneCallback = std::function<void(const QString &path)>;

    ConfigsLogic();
    explicit ConfigsLogic(OfferPresenter presentOffer);
    ~ConfigsLogic() override;

    ConfigsState state;
    ActiveStatusState *activeStatusState = nullptr;
    ConfigServiceLogic *configServiceLogic = nullptr;
    ThemeColorController *themeColorController = nullptr;
    UserServiceLogic *userServiceLogic = nullptr;

    // Starts a verified installer; tests put a recorder here.
    std::function<void(const QString &path)> launcher;
    // Opens a web link; tests put a recorder here.
    UrlOpener urlOpener = openInSystemBrowser;
    // The pause before onInit fetches the QR codes and partners.
    int listDelayMs = kListDelayMs;

    void onInit() override;

    QCoro::Task<> getQRCodes();
    QCoro::Task<> getFriendsLogo();
    // Publishes at once, then writes the setting when it is stored.
    QCoro::Task<> setBackGroundImage(QString path);
    QCoro::Task<> setBackGroundOpa(int percent);

    // Asks for the newest build; for a newer one that was not skipped the
    // signature is fetched first, then the installer in the background, and
    // it is offered when the signature holds. manual: the settings page's
    // button (reports "up to date", download failures and why nothing is
    // offered); the start-up check only logs.
    QCoro::Task<> checkUpdate(bool manual);
    // Downloads url (https, or http to a loopback host) into the private
    // download folder of this run under a fixed name.
    QCoro::Task<> downloadFile(QString url, ErrorCallback onError, ProgressCallback onProgress, DoneCallback onDone);
    // Verifies the installer again and starts it; a file that fails is
    // deleted and the user warned. False when it was not started.
    bool installUpdate(const QString &path);
    // True while a check downloads; a further check does not start another.
    bool isDownloading() const { return _downloading; }

    // Opens a link from the service or a setting when it is http or https;
    // otherwise the error log gets "Could not launch <url>".
    void openLink(const QString &url);
    // "/feedback" under the maker's site (setting "site_url").
    QString feedbackUrl() const;
    // The picture shown for a QR-code entry without one.
    QString qrCodeFallbackUrl() const;

    // The folder of this run that downloads go to (owner-only); empty when it
    // cannot be made.
    QString downloadFolder();
    // The fixed name a download is saved under; only the type suffix of the
    // address's name is kept, from a short list.
    static QString installerFileName(const QUrl &url);
    // The address's own file name, decoded, for display.
    static QString shownFileName(const QUrl &url);
    // The signature's address: ".sig" appended to the path.
    static QUrl signatureUrl(const QUrl &url);

private:
    OfferPresenter _presentOffer;

    QCoro::Task<> _downloadAndOffer(QString url, std::int64_t versNum, QString note, bool manual);
    QCoro::Task<std::optional<QByteArray>> _fetchSignature(QUrl url);
    QByteArray _publicKey() const;
    QString _setting(const char *name, const char *fallback) const;
    // Deletes what was saved at path (when given); tell: warn the user, not
    // only the debug log.
    void _reject(const QString &path, const QString &why, bool tell);

    ActiveStatusServiceLogic *_activeStatus = nullptr;
    QNetworkAccessManager *_installerClient = nullptr;
    std::unique_ptr<QTemporaryDir> _downloadDir;
    bool _downloading = false;
};

} // namespace tolvex
