#pragma once

#include "support/StoreFixture.h"

#include "core/common/theme/AppGlobals.h"
#include "core/logic/pages/configs/ConfigsLogic.h"
#include "core/logic/pages/configs/SigningKey.h"

#include <QDir>
#include <QTest>

#include <optional>
#include <vector>

namespace tolvex::test {

// The stores against the fake service, the settings controller with a
// signing key of the test's own, and recorders for what it offers and starts.
class UpdateFixture : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        fake.useServiceDefaults();
        fake.answer("/user", FakeAnswer::envelope(nullptr, false));
        logic = registerLogic();
        runTask(find<ConfigServiceLogic>()->updateConfig(ConfigsLogic::kPublicKeySetting, QString(key.publicPem())));
        logic->launcher = [this](const QString &path) { launched << path; };
    }
    void TearDown() override {
        // Process-wide: later tests start without a background.
        backGroundImg().set(QString());
        backGroundOpa().set(0);
        StoreFixture::TearDown();
    }

    static bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000); }

    QString url(const QString &path) const { return fake.baseUrl() + path; }
    void serveVersion(std::int64_t versNum, const QString &downUrl, const QString &note = "修复若干问题") {
        fake.answer("/versions/0", FakeAnswer::envelope(Json{{"versNum", versNum},
                                                             {"downUrl", downUrl.toStdString()},
                                                             {"note", note.toStdString()},
                                                             {"createAt", "2026-12-01"}}));
    }
    static FakeAnswer bytes(const QByteArray &body) {
        FakeAnswer a;
        a.contentType = "application/octet-stream";
        a.body = body;
        return a;
    }
    // The installer at path and, unless none, its signature at path + ".sig".
    void serveInstaller(const QByteArray &path, const QByteArray &body, std::optional<QByteArray> signature) {
        fake.answer(path, bytes(body));
        fake.answer(path + ".sig", signature ? bytes(*signature) : FakeAnswer::httpStatus(404));
    }
    // A check to its end, the download it starts included.
    void check(bool manual) {
        runTask(logic->checkUpdate(manual));
        ASSERT_TRUE(waitFor([this] { return !logic->isDownloading(); }));
    }
    int requestsTo(const QByteArray &path, const QByteArray &method = {}) const {
        int n = 0;
        for (const auto &r : fake.requests()) {
            n += r.path == path && (method.isEmpty() || r.method == method);
        }
        return n;
    }
    QStringList downloadedFiles() {
        return QDir(logic->downloadFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QStringList toastTitles() const {
        QStringList out;
        for (const auto &t : toasts) {
            out << t.title;
        }
        return out;
    }

    SigningKey key;
    ConfigsLogic *logic = nullptr;
    // The controller, its offers going to presentOffer.
    ConfigsLogic *registerLogic() {
        return Registry::put<ConfigsLogic>([this](const ConfigsLogic::UpdateOffer &o) { presentOffer(o); });
    }
    // What an offer does: recorded in offers unless a test shows it.
    ConfigsLogic::OfferPresenter presentOffer = [this](const ConfigsLogic::UpdateOffer &o) { offers.push_back(o); };
    std::vector<ConfigsLogic::UpdateOffer> offers;
    QStringList launched;
};

} // namespace tolvex::test
