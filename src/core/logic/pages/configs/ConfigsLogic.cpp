/*
 * Applies the settings page's background settings and links, and carries an update from the
 * version check to the start of its installer. checkUpdate decides whether a build should be
 * fetched and hands over to _downloadAndOffer, which gets the signature, then the file through
 * downloadFile, verifies it and passes the offer on. installUpdate verifies again from disk before
 * launching. These steps share _downloadDir, which holds the installer beside its .sig, and
 * _downloading, which keeps a second check from starting another transfer. Since the controller
 * may be gone after a wait, the coroutines watch it through a QPointer.
 */
#include "core/logic/pages/configs/ConfigsLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/ThemeColorController.h"
#include "core/common/util/ErrorLog.h"
#include "core/common/util/FileUtil.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "core/http/ConfigApi.h"
#include "core/http/ReplyAwaiter.h"
#include "core/http/UserApi.h"
#include "core/logic/stores/active_status/ActiveStatusServiceLogic.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/pages/configs/InstallerSignature.h"
#include "core/logic/stores/user/UserServiceLogic.h"
#include "core/model/config_models/ConfigValues.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace tolvex {

namespace {

// Any longer answer to the signature request is not a signature.
constexpr qint64 kMaxInstallerSignatureFile = 1024;

// Names both the temporary folder and the saved installer; the address adds at most a known suffix
// to it.
const QString kInstallerStem = QStringLiteral("tolvex-update");

void logUnreadList(const QString &why) {
    if (!why.isEmpty()) {
        qDebug().noquote() << "Ignored list from the service:" << why;
    }
}

// With this policy Qt stops at a redirect until redirectAllowed is emitted, so a reply made from
// this request also needs guardInstallerRedirects, or a redirected transfer would not go on.
QNetworkRequest installerRequest(const QUrl &url) {
    QNetworkRequest request(url);
    // Each redirect is checked against the same rule as the address itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

void guardInstallerRedirects(QNetworkReply *reply) {
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &to) {
        // Resolving against the reply's own address also covers a relative target; an absolute one
        // comes through unchanged.
        if (isSecureTransferUrl(reply->url().resolved(to))) {
            emit reply->redirectAllowed();
        } else {
            // Aborting still finishes the reply, with an error, so the waiting coroutine resumes
            // and installerReplyOk turns it down.
            reply->abort();
        }
    });
}

// Writes error only when it returns false. A reply without an HTTP status reads as 0 and fails the
// range test.
bool installerReplyOk(QNetworkReply *reply, QString *error) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        *error = reply->errorString();
        return false;
    }
    if (status < 200 || status > 299) {
        *error = QStringLiteral("HTTP %1").arg(status);
        return false;
    }
    return true;
}

// May be called before either file exists: QFile::remove then just returns false, which is
// ignored.
void removeInstallerAndSignature(const QString &path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".sig"));
}

} // namespace

ConfigsLogic::ConfigsLogic() : ConfigsLogic(OfferPresenter()) {}

ConfigsLogic::ConfigsLogic(OfferPresenter presentOffer)
    : launcher([](const QString &path) { startExternalApp(path); }), _presentOffer(std::move(presentOffer)) {
    // Its own client: the installer's host gets no service token.
    _installerClient = new QNetworkAccessManager(this);
    _activeStatus = Registry::put<ActiveStatusServiceLogic>();
    activeStatusState = _activeStatus->state;
    configServiceLogic = Registry::put<ConfigServiceLogic>();
    themeColorController = Registry::put<ThemeColorController>();
    userServiceLogic = Registry::put<UserServiceLogic>();
    // Controllers live until the process ends and are never destroyed: the
    // download folder goes when the application quits (kept once an installer
    // from it was started).
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { _downloadDir.reset(); });
    }
}

// Defined here because the header only forward-declares QTemporaryDir, and the unique_ptr needs
// the complete type to delete it.
ConfigsLogic::~ConfigsLogic() = default;

void ConfigsLogic::onInit() {
    Controller::onInit();
    // A timer of its own, not a waiting task: it goes with the controller.
    QTimer::singleShot(listDelayMs, this, [this] {
        startDetached(getQRCodes());
        startDetached(getFriendsLogo());
    });
}

QCoro::Task<> ConfigsLogic::getQRCodes() {
    QPointer<ConfigsLogic> self(this);
    auto reply = co_await UserApi::getGroupQrcode();
    logUnreadList(reply.dataError);
    // The list is replaced only when data arrived, so a failed fetch leaves the present entries in
    // place.
    if (self && reply.data) {
        state.qrCodes.assign(std::move(*reply.data));
    }
}

QCoro::Task<> ConfigsLogic::getFriendsLogo() {
    QPointer<ConfigsLogic> self(this);
    auto reply = co_await UserApi::getFriendsLogo();
    logUnreadList(reply.dataError);
    if (self && reply.data) {
        state.friends.assign(std::move(*reply.data));
    }
}

// The values are published before the write so that a quick run of calls
// (the slider) ends on the last one whatever the writes do.
QCoro::Task<> ConfigsLogic::setBackGroundOpa(int percent) {
    // A call with 130 publishes and stores 100, one with -5 gives 0.
    percent = std::clamp(percent, 0, 100);
    backGroundOpa().set(percent);
    themeColorController->updateBackgroundOpacityPercent(percent);
    QPointer<ConfigsLogic> self(this);
    auto loading = configServiceLogic->loadConfig(QStringLiteral("background_opa"));
    auto item = co_await std::move(loading);
    // Without a stored item nothing is written, and the new value exists only in what was
    // published above.
    if (self && item) {
        item->value = std::int64_t(percent);
        co_await configServiceLogic->saveConfig(item);
    }
}

QCoro::Task<> ConfigsLogic::setBackGroundImage(QString path) {
    backGroundImg().set(path);
    QPointer<ConfigsLogic> self(this);
    // A newly chosen image shows through at once.
    if (!path.isEmpty() && backGroundOpa().value() == 0) {
        // Only an exact 0 is raised; a low value such as 5 stays as the user set it. The detached
        // call publishes and saves the opacity by itself, apart from the image's own write below.
        startDetached(setBackGroundOpa(80));
    }
    auto loading = configServiceLogic->loadConfig(QStringLiteral("background_image"));
    auto item = co_await std::move(loading);
    if (self && item) {
        item->value = path;
        co_await configServiceLogic->saveConfig(item);
    }
}

// ---- Links ------------------------------------------------------------------

QString ConfigsLogic::_setting(const char *name, const char *fallback) const {
    const auto item = configServiceLogic->storedConfig(QString::fromLatin1(name));
    // A stored value made only of blanks counts as unset and gives way to the fallback.
    const QString value = item ? configText(item->value).trimmed() : QString();
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

QString ConfigsLogic::feedbackUrl() const { return configServiceLogic->siteUrl() + QStringLiteral("/feedback"); }

QString ConfigsLogic::qrCodeFallbackUrl() const {
    return _setting(kQrFallbackSetting, ConfigState::kQrCodeFallbackUrl);
}

void ConfigsLogic::openLink(const QString &url) {
    // Only UrlOpenError is caught. It ends here in the logs, so the caller gets no sign that the
    // link did not open.
    try {
        openUrl(url, urlOpener);
    } catch (const UrlOpenError &) {
        const QString message = QStringLiteral("Could not launch ") + url;
        qDebug().noquote() << message;
        logErrorToFile(message);
    }
}

// ---- Update -----------------------------------------------------------------

QString ConfigsLogic::downloadFolder() {
    // Made on the first call and then kept, also when creation failed: later calls return the
    // empty string without another try.
    if (!_downloadDir) {
        // QTemporaryDir makes the folder readable by its owner only.
        _downloadDir =
            std::make_unique<QTemporaryDir>(QDir::temp().filePath(kInstallerStem + QStringLiteral("-XXXXXX")));
    }
    return _downloadDir->isValid() ? _downloadDir->path() : QString();
}

QString ConfigsLogic::installerFileName(const QUrl &url) {
    static const QStringList kKnownSuffixes{QStringLiteral("exe"),      QStringLiteral("msi"), QStringLiteral("dmg"),
                                            QStringLiteral("pkg"),      QStringLiteral("deb"), QStringLiteral("rpm"),
                                            QStringLiteral("AppImage"), QStringLiteral("zip"), QStringLiteral("sh")};
    // The match ignores case but the list's spelling is saved: "Setup.EXE" becomes
    // "tolvex-update.exe", while "tool.tar.gz" has the suffix "gz", which is not listed, and
    // becomes plain "tolvex-update".
    const QString suffix = QFileInfo(shownFileName(url)).suffix();
    for (const QString &known : kKnownSuffixes) {
        if (suffix.compare(known, Qt::CaseInsensitive) == 0) {
            return kInstallerStem + QLatin1Char('.') + known;
        }
    }
    return kInstallerStem;
}

QString ConfigsLogic::shownFileName(const QUrl &url) {
    // The decoded path may hold "/" from "%2F": only what follows the last one counts.
    const QString path = url.path(QUrl::FullyDecoded);
    // "/dl/a%2Fb.exe" gives "b.exe". Without any slash lastIndexOf returns -1 and the whole path
    // is taken; a path ending in a slash gives an empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QUrl ConfigsLogic::signatureUrl(const QUrl &url) {
    QUrl sig = url;
    // The encoded path is used so that an escaped "%2F" stays escaped instead of turning into a
    // separator. The query is kept: "/a.exe?v=2" becomes "/a.exe.sig?v=2".
    sig.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
    return sig;
}

QByteArray ConfigsLogic::_publicKey() const {
    return _setting(kPublicKeySetting, ConfigState::kUpdatePublicKey).toUtf8();
}

void ConfigsLogic::_reject(const QString &path, const QString &why, bool tell) {
    // Callers pass an empty path when nothing has been saved yet, or when the file lies outside
    // the download folder and must not be deleted.
    if (!path.isEmpty()) {
        removeInstallerAndSignature(path);
    }
    qDebug().noquote() << "Installer rejected:" << why;
    if (tell) {
        showToastFlat(QStringLiteral("安装包已拒绝"), why, ToastKind::warning);
    }
}

QCoro::Task<> ConfigsLogic::checkUpdate(bool manual) {
    QPointer<ConfigsLogic> self(this);
    const auto reply = co_await ConfigApi::getNewVersion(0);
    if (!self || !reply.data) {
        co_return;
    }
    const std::int64_t versNum = reply.data->versNum;
    if (versNum <= kBuildNumber) {
        if (manual) {
            showToastFlat(QStringLiteral("检查更新成功"), QStringLiteral("当前已是最新版本"), ToastKind::success);
        }
        co_return;
    }
    if (!activeStatusState->activeStatus.value()) {
        // At start the status record may still be loading: a skipped build must not slip through.
        bool loaded = true;
        try {
            co_await _activeStatus->load();
        } catch (const std::exception &e) {
            qDebug().noquote() << "No status record for the update check:" << e.what();
            loaded = false;
        }
        // When the record cannot be read the check ends here, rather than offering a build the
        // user may have skipped.
        if (!self || !loaded) {
            co_return;
        }
    }
    const auto status = activeStatusState->activeStatus.value();
    // No record or no skipVersion counts as 0. That never matches, since versNum is above
    // kBuildNumber at this point.
    const std::int64_t skipped = status ? status->skipVersion.value_or(0) : 0;
    if (versNum == skipped) {
        co_return;
    }
    const QString downUrl = reply.data->downUrl;
    const QString note = reply.data->note;
    // Strict parsing keeps a malformed address from being mended into a different one before it is
    // checked.
    if (!isSecureTransferUrl(QUrl(downUrl, QUrl::StrictMode))) {
        _reject({}, QStringLiteral("下载地址不是 HTTPS，未下载也未运行: ") + downUrl, manual);
        co_return;
    }
    // No wait lies between this test and the start below. A QCoro task runs at once up to its
    // first suspension, so _downloadAndOffer has set the flag before another check can get here.
    if (_downloading) {
        // Two checks never write one file: the running download will offer it.
        if (manual) {
            showToastFlat(QStringLiteral("检查更新"), QStringLiteral("新版本正在下载中"), ToastKind::info);
        }
        co_return;
    }
    // Not awaited: checkUpdate finishes while the download goes on, so its end says nothing about
    // the outcome.
    startDetached(_downloadAndOffer(downUrl, versNum, note, manual));
}

// The strings are taken by value because this coroutine outlives the locals of checkUpdate that
// they come from.
QCoro::Task<> ConfigsLogic::_downloadAndOffer(QString url, std::int64_t versNum, QString note, bool manual) {
    QPointer<ConfigsLogic> self(this);
    // Each later exit must clear the flag, or further checks would be turned away for the rest of
    // the run. Only the exits taken when the controller is gone leave it, as the member went with
    // it.
    _downloading = true;
    // The signature is small and comes first: without a usable one the
    // installer is never downloaded. The start-up check only logs why.
    const auto signature = co_await _fetchSignature(signatureUrl(QUrl(url, QUrl::StrictMode)));
    if (!self) {
        co_return;
    }
    if (!signature) {
        _downloading = false;
        _reject({}, QStringLiteral("新版本没有签名文件，未下载也未运行"), manual);
        co_return;
    }
    // Checked against no bytes: only a signature that cannot be read or a key
    // that is no key fails before the download.
    const InstallerSignature::Result usable = InstallerSignature::verifyBytes({}, *signature, _publicKey());
    // Other results are passed over here, because a signature made for the real file is not
    // expected to match empty input.
    if (usable == InstallerSignature::Result::malformed || usable == InstallerSignature::Result::badKey) {
        _downloading = false;
        _reject({},
                usable == InstallerSignature::Result::malformed
                    ? QStringLiteral("新版本的签名文件无法读取，未下载也未运行")
                    : QStringLiteral("安装包签名公钥无效，未下载也未运行"),
                manual);
        co_return;
    }
    // downloadFile reports only through its callbacks. They may capture these locals by reference
    // because this frame stays suspended until it ends. saved is filled on success alone, so an
    // empty saved stands for every kind of failure, including those that call no callback.
    QString saved;
    QString failure;
    co_await downloadFile(
        url, [&failure](const QString &error) { failure = error.isEmpty() ? QStringLiteral("unknown") : error; },
        [](qint64, qint64) {}, [&saved](const QString &path) { saved = path; });
    if (!self) {
        co_return;
    }
    _downloading = false;
    if (saved.isEmpty()) {
        qDebug().noquote() << QStringLiteral("下载失败: ") + failure;
        if (manual) {
            showToastFlat(QStringLiteral("检查更新失败"), QStringLiteral("因网络原因下载新版本失败，请稍后重试"),
                          ToastKind::warning);
        }
        co_return;
    }
    // The signature is kept beside the installer because installUpdate reads it again when the
    // user accepts the offer, possibly much later.
    QFile sigFile(saved + QStringLiteral(".sig"));
    if (!sigFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || sigFile.write(*signature) != signature->size()) {
        _reject(saved, QStringLiteral("无法保存安装包的签名，已删除，未运行"), manual);
        co_return;
    }
    sigFile.close();
    // This is the check that counts, now against the saved file. No offer is made before it holds.
    if (InstallerSignature::verify(saved, *signature, _publicKey()) != InstallerSignature::Result::valid) {
        _reject(saved, QStringLiteral("下载的安装包签名校验失败，已删除，未运行"), manual);
        co_return;
    }
    UpdateOffer offer{saved, versNum, note, shownFileName(QUrl(url))};
    if (_presentOffer) {
        _presentOffer(offer);
    } else {
        qDebug().noquote() << "No update overlay to offer" << saved;
    }
}

QCoro::Task<std::optional<QByteArray>> ConfigsLogic::_fetchSignature(QUrl url) {
    QPointer<ConfigsLogic> self(this);
    // The reply is a child of _installerClient and so goes with the controller; the QPointer lets
    // the code after the wait notice that.
    QPointer<QNetworkReply> reply = _installerClient->get(installerRequest(url));
    guardInstallerRedirects(reply);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Tested while the body arrives, so an oversized answer is cut off early instead of being
        // buffered whole. Exactly 1024 bytes still pass; 1025 abort the reply, which then ends as
        // no signature.
        if (received > kMaxInstallerSignatureFile) {
            reply->abort();
        }
    });
    co_await detail::ReplyFinished(reply);
    if (!self || !reply) {
        co_return std::nullopt;
    }
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    QString error;
    if (!installerReplyOk(reply, &error)) {
        qDebug().noquote() << "No installer signature:" << error;
        co_return std::nullopt;
    }
    // An empty body is returned as an empty array, not as nullopt; judging it is left to the
    // signature check.
    co_return reply->readAll();
}

// At most one of onError and onDone is called, and neither when the controller or a reply vanishes
// during a wait. Both must be set, as they are called untested; onProgress may be empty.
QCoro::Task<> ConfigsLogic::downloadFile(QString url, ErrorCallback onError, ProgressCallback onProgress,
                                         DoneCallback onDone) {
    QPointer<ConfigsLogic> self(this);
    const QUrl parsed(url, QUrl::StrictMode);
    if (!isSecureTransferUrl(parsed)) {
        onError(QStringLiteral("not https: ") + url);
        co_return;
    }
    const QString folder = downloadFolder();
    if (folder.isEmpty()) {
        onError(QStringLiteral("no temporary folder"));
        co_return;
    }
    QString error;
    {
        // A HEAD request goes first, so an address that does not answer properly is found out
        // before the earlier download is removed and a new file opened.
        QPointer<QNetworkReply> head = _installerClient->head(installerRequest(parsed));
        guardInstallerRedirects(head);
        co_await detail::ReplyFinished(head);
        if (!self || !head) {
            co_return;
        }
        head->deleteLater();
        if (!installerReplyOk(head, &error)) {
            onError(error);
            co_return;
        }
    }

    const QString target = QDir(folder).filePath(installerFileName(parsed));
    removeInstallerAndSignature(target); // a signature of an earlier download never pairs with this one
    // QSaveFile writes to a temporary file and puts it under the target name only on commit, so a
    // partial download never appears there. It is shared because the readyRead handler holds it as
    // well.
    auto file = std::make_shared<QSaveFile>(target);
    if (!file->open(QIODevice::WriteOnly)) {
        onError(file->errorString());
        co_return;
    }
    QPointer<QNetworkReply> reply = _installerClient->get(installerRequest(parsed));
    guardInstallerRedirects(reply);
    auto writeFailed = std::make_shared<QString>();
    connect(reply, &QNetworkReply::readyRead, reply, [reply, file, writeFailed] {
        // Each chunk goes to disk as it arrives, so the installer is not held in memory as a
        // whole.
        const QByteArray chunk = reply->readAll();
        // After a first failed write later chunks are read but dropped, which keeps the first
        // error text.
        if (writeFailed->isEmpty() && file->write(chunk) != chunk.size()) {
            *writeFailed = file->errorString();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [onProgress](qint64 received, qint64 total) {
        if (onProgress) {
            // Qt gives -1 as total when the size is not known.
            onProgress(received, total);
        }
    });
    co_await detail::ReplyFinished(reply);
    if (!self || !reply) {
        file->cancelWriting();
        co_return;
    }
    reply->deleteLater();
    // Bytes may still be buffered when the reply finishes; leaving them out would commit a
    // truncated file.
    const QByteArray rest = reply->readAll();
    if (writeFailed->isEmpty() && !rest.isEmpty() && file->write(rest) != rest.size()) {
        *writeFailed = file->errorString();
    }
    // Comes before the reply's own check because a failed write aborts the reply: the other order
    // would report a cancelled operation instead of the disk error.
    if (!writeFailed->isEmpty()) {
        file->cancelWriting();
        onError(*writeFailed);
        co_return;
    }
    if (!installerReplyOk(reply, &error)) {
        // The body of an HTTP error page may already have been written by now; cancelling keeps it
        // from becoming the installer.
        file->cancelWriting();
        onError(error);
        co_return;
    }
    // The rename can fail too, so onDone waits for it and gets a path only once the complete file
    // is in place.
    if (!file->commit()) {
        onError(file->errorString());
        co_return;
    }
    onDone(target);
}

bool ConfigsLogic::installUpdate(const QString &path) {
    const QString folder = downloadFolder();
    const QFileInfo info(path);
    // Only what this run downloaded is ever started.
    if (folder.isEmpty() || info.absoluteDir() != QDir(folder)) {
        // The path is left out on purpose: a file from elsewhere is refused but not deleted.
        _reject({}, QStringLiteral("安装包不在本次下载的目录中，未运行"), true);
        return false;
    }
    // Time may have passed since the offer, so the result of the earlier check is not reused: file
    // and signature are taken from disk again. A .sig that cannot be opened counts as an empty
    // signature.
    QFile sigFile(path + QStringLiteral(".sig"));
    const QByteArray signature =
        sigFile.open(QIODevice::ReadOnly) ? sigFile.read(kMaxInstallerSignatureFile) : QByteArray();
    sigFile.close();
    if (InstallerSignature::verify(path, signature, _publicKey()) != InstallerSignature::Result::valid) {
        _reject(path, QStringLiteral("安装包未通过签名校验，已删除，未运行"), true);
        return false;
    }
    // On Unix a newly saved file has no execute bit, without which it could not be started
    // directly. It is set only after the signature held.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The installer may still run when this process ends.
    _downloadDir->setAutoRemove(false);
    launcher(path);
    // True means the path was handed to the launcher, not that the installation succeeded.
    return true;
}

} // namespace tolvex
