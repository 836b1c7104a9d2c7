#include "BoxFixture.h"

#include "core/model/CertificateModel.h"
#include "core/model/UserModel.h"
#include "core/model/config_models/ConfigItem.h"
#include "core/storage/BoxFrame.h"
#include "core/storage/SealKeyStore.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

using namespace tolvex;
using namespace tolvex::test;

namespace {

const QString kSentinel = QStringLiteral("S3ntinel-P@ss-7731");

class BoxSecret : public BoxFixture {
protected:
    // Every file under the home folder except the key file that holds the secret.
    QStringList filesHolding(const QByteArray &needle) const {
        QStringList hits;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle)) {
                hits << f.fileName();
            }
        }
        return hits;
    }
};

// Collects what is written to the debug console while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() { _previous = qInstallMessageHandler(&ConsoleCapture::handle); }
    ~ConsoleCapture() {
        qInstallMessageHandler(_previous);
        captured().clear();
    }
    QStringList lines() const { return captured(); }

private:
    static QStringList &captured() {
        static QStringList lines;
        return lines;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text) { captured() << text; }
    QtMessageHandler _previous = nullptr;
};

// Writes a HostModel with its password as a plain text, as an earlier installation did.
class PlainHostAdapter : public RecordAdapter<HostModel> {
public:
    PlainHostAdapter() : RecordAdapter(0) {}
    const char *recordName() const override { return "HostModel"; }

protected:
    std::vector<BoxField> write(const HostModel &h) const override {
        std::vector<BoxField> f{{0, h.id},        {1, h.ipAddress},   {2, h.port},    {3, h.groupId},
                                {4, h.username},  {5, *h.password},   {6, h.name},    {10, h.connectionType},
                                {11, h.encoding}, {12, h.syncStatus}, {14, h.version}};
        return f;
    }
    std::shared_ptr<HostModel> read(const BoxFields &) const override { return nullptr; }
};

} // namespace

TEST_F(BoxSecret, NoSecretTextReachesTheDataFolder) {
    auto host = sampleHost("h", kSentinel);
    auto cert = std::make_shared<CertificateModel>();
    cert->id = "c";
    cert->name = "key";
    cert->privateKey = "-----BEGIN KEY-----" + kSentinel;
    cert->privateKeyPassword = kSentinel;
    cert->length = cert->privateKey.size();
    auto user = std::make_shared<UserModel>();
    user->id = "u";
    user->pwd = kSentinel;
    user->token = kSentinel + "tok";
    user->shareToken = kSentinel + "share";
    auto sync = std::make_shared<ConfigItem>();
    sync->name = "syn_pwd";
    sync->tips = "sync password";
    sync->type = "text";
    sync->value = kSentinel;
    sync->group = "sync";

    runTask(open<HostModel>("hosts")->put("h", host));
    runTask(open<CertificateModel>("certificates")->put("c", cert));
    runTask(open<UserModel>("user")->put("u", user));
    runTask(open<ConfigItem>("configs")->put("syn_pwd", sync));
    restart();

    EXPECT_EQ(open<HostModel>("hosts")->getRecord<HostModel>("h")->password, kSentinel);
    auto c = open<CertificateModel>("certificates")->getRecord<CertificateModel>("c");
    EXPECT_EQ(c->privateKey, "-----BEGIN KEY-----" + kSentinel);
    EXPECT_EQ(c->privateKeyPassword, kSentinel);
    auto u = open<UserModel>("user")->getRecord<UserModel>("u");
    EXPECT_EQ(u->pwd, kSentinel);
    EXPECT_EQ(u->token, kSentinel + "tok");
    EXPECT_EQ(u->shareToken, kSentinel + "share");
    EXPECT_EQ(std::get<QString>(open<ConfigItem>("configs")->getRecord<ConfigItem>("syn_pwd")->value), kSentinel);

    EXPECT_EQ(filesHolding(kSentinel.toUtf8()), QStringList());
    // The key lives in the configuration folder, readable by the user only.
    const QFileInfo key(SealKeyStore::keyFilePath());
    EXPECT_TRUE(key.exists());
    EXPECT_FALSE(key.absoluteFilePath().startsWith(QDir(folder).absolutePath()));
    EXPECT_EQ(key.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST_F(BoxSecret, APlainSecretOfAnEarlierInstallationIsSealedAtOnce) {
    auto legacy = std::make_shared<AdapterTable>()->with(std::make_shared<PlainHostAdapter>());
    QByteArray file;
    const BoxValue old(sampleHost("h", kSentinel));
    BoxFrame::encode(file, BoxKey("h"), &old, EncodeContext{legacy, nullptr});
    const BoxValue older(sampleHost("h", kSentinel + "old"));
    QByteArray withDead;
    BoxFrame::encode(withDead, BoxKey("h"), &older, EncodeContext{legacy, nullptr});
    writeFile("hosts.box", withDead + file);

    Box *box = open<HostModel>("hosts");
    EXPECT_EQ(box->getRecord<HostModel>("h")->password, kSentinel);
    EXPECT_EQ(box->deletedCount(), 0);
    EXPECT_EQ(filesHolding(kSentinel.toUtf8()), QStringList());
    restart();
    EXPECT_EQ(open<HostModel>("hosts")->getRecord<HostModel>("h")->password, kSentinel);
}

TEST_F(BoxSecret, ASealedValueFromAnotherKeyReadsAsNone) {
    auto mine = std::make_shared<SecretSealer>(SecretSealer::generateKey());
    restart(mine);
    runTask(open<HostModel>("hosts")->put("h", sampleHost("h", kSentinel)));
    runTask(open<HostModel>("hosts")->put("h2", sampleHost("h2", kSentinel)));
    auto cert = std::make_shared<CertificateModel>();
    cert->id = "c";
    cert->name = "k";
    cert->privateKey = kSentinel;
    runTask(open<CertificateModel>("certificates")->put("c", cert));

    restart(std::make_shared<SecretSealer>(SecretSealer::generateKey()));
    QStringList said;
    {
        // The user hears of it once per box, however many values and reads.
        ConsoleCapture console;
        Box *hosts = open<HostModel>("hosts");
        for (int i = 0; i < 3; ++i) {
            (void)hosts->getRecord<HostModel>("h");
            (void)hosts->records<HostModel>();
            (void)hosts->values();
        }
        said = console.lines().filter("could not be unsealed");
    }
    ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
    EXPECT_TRUE(said[0].contains("hosts") && said[0].contains("2 sealed")) << said[0].toStdString();
    auto host = open<HostModel>("hosts")->getRecord<HostModel>("h");
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->password.has_value());
    EXPECT_EQ(host->ipAddress, "10.0.0.1");
    auto c = open<CertificateModel>("certificates")->getRecord<CertificateModel>("c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->privateKey, "");

    // With the right key back, nothing was lost.
    restart(mine);
    EXPECT_EQ(open<HostModel>("hosts")->getRecord<HostModel>("h")->password, kSentinel);
}

TEST(SecretSealer, GeneratedKeysAreFullLengthAndNeverRepeat) {
    QSet<QByteArray> keys;
    for (int i = 0; i < 64; ++i) {
        const QByteArray key = SecretSealer::generateKey();
        ASSERT_EQ(key.size(), SecretSealer::kKeySize);
        EXPECT_NE(key.count('\0'), key.size());
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 64);
    // Every byte takes many values over the keys: no word of it is left unfilled.
    for (int at = 0; at < SecretSealer::kKeySize; ++at) {
        QSet<char> seen;
        for (const QByteArray &k : keys) {
            seen.insert(k[at]);
        }
        EXPECT_GT(seen.size(), 16) << "byte " << at;
    }
}

TEST(SecretSealer, SealsWithFreshNoncesAndRejectsTampering) {
    SecretSealer sealer(SecretSealer::generateKey());
    const QByteArray a = sealer.seal("secret");
    const QByteArray b = sealer.seal("secret");
    EXPECT_NE(a, b);
    EXPECT_EQ(sealer.unseal(a), QByteArray("secret"));
    QByteArray tampered = a;
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 1);
    EXPECT_FALSE(sealer.unseal(tampered).has_value());
    EXPECT_FALSE(sealer.unseal("short").has_value());
    EXPECT_EQ(sealer.unseal(sealer.seal("")), QByteArray(""));
}

TEST(SealKeyStore, TheKeyFileIsMadeOnceAndKeptOwnerOnly) {
    TempHome home;
    const SealKeyStore keys(CredentialStore(CredentialStore::Mode::FileOnly));
    const QByteArray first = runTask(keys.loadOrCreateKey());
    const QByteArray second = runTask(keys.loadOrCreateKey());
    EXPECT_EQ(first.size(), 32);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(SealKeyStore::keyFilePath().startsWith(home.path()));
    EXPECT_EQ(QFileInfo(SealKeyStore::keyFilePath()).permissions() &
                  ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions());

    QFile damaged(SealKeyStore::keyFilePath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a key");
    damaged.close();
    EXPECT_THROW(runTask(keys.loadOrCreateKey()), BoxError);
}

TEST(SealKeyStore, WithoutACredentialStoreTheKeyFileIsUsed) {
    TempHome home;
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // A bus that is not there: the credential store cannot answer.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + home.path().toUtf8() + "/no-bus");
    const QByteArray key = runTask(SealKeyStore(CredentialStore(CredentialStore::Mode::Auto)).loadOrCreateKey());
    if (oldBus.isNull()) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    }
    EXPECT_EQ(key.size(), 32);
    EXPECT_TRUE(QFileInfo::exists(SealKeyStore::keyFilePath()));
    EXPECT_EQ(runTask(SealKeyStore(CredentialStore(CredentialStore::Mode::FileOnly)).loadOrCreateKey()), key);
}

TEST(CredentialStore, TheEnvironmentPicksTheMode) {
    const QByteArray old = qgetenv("TOLVEX_KEYSTORE");
    const struct {
        const char *value; // null: unset
        CredentialStore::Mode mode;
    } cases[] = {
        {"file", CredentialStore::Mode::FileOnly},
        {"FILE", CredentialStore::Mode::FileOnly},
        {"keychain", CredentialStore::Mode::Auto},
        {"", CredentialStore::Mode::Auto},
        {nullptr, CredentialStore::Mode::Auto},
    };
    for (const auto &c : cases) {
        if (c.value) {
            qputenv("TOLVEX_KEYSTORE", c.value);
        } else {
            qunsetenv("TOLVEX_KEYSTORE");
        }
        EXPECT_EQ(CredentialStore::modeFromEnvironment(), c.mode) << (c.value ? c.value : "(unset)");
    }
    if (old.isNull()) {
        qunsetenv("TOLVEX_KEYSTORE");
    } else {
        qputenv("TOLVEX_KEYSTORE", old);
    }
}

// A store in FileOnly mode asks no credential store; one in Auto mode asks
// first and, when none answers, says so and keeps the secret in the same file.
TEST(CredentialStore, EachStoreKeepsToItsOwnMode) {
    TempHome home;
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + home.path().toUtf8() + "/no-bus");
    const CredentialStore files(CredentialStore::Mode::FileOnly);
    const CredentialStore asking(CredentialStore::Mode::Auto);
    {
        ConsoleCapture console;
        const auto fallbackLines = [&console] {
            return console.lines().filter(QStringLiteral("No credential store answered")).size();
        };
        EXPECT_TRUE(runTask(files.write(QStringLiteral("probe"), QByteArray("one"))));
        EXPECT_EQ(fallbackLines(), 0);
        EXPECT_TRUE(runTask(asking.write(QStringLiteral("probe"), QByteArray("two"))));
        EXPECT_EQ(fallbackLines(), 1);
    }
    if (oldBus.isNull()) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    }
    EXPECT_EQ(runTask(files.read(QStringLiteral("probe"))), std::optional<QByteArray>("two"));
}
