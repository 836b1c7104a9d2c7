// The time a backup restore takes: a v2 backup of 20,009 hosts (9 of them
// stored already, so updated; the rest added) decrypted, read and written
// through the host store into a fresh data folder, timed from the encrypted
// text until every write is on disk and listed.
//   restore_bench [hosts]
#include "core/SampleHosts.h"
#include "core/common/registry/Registry.h"
#include "core/common/util/SyncEncryption.h"
#include "core/http/HttpService.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/model/BoxAdapters.h"
#include "core/storage/BoxStore.h"
#include "core/storage/BoxStoreHelper.h"
#include "core/storage/SecretSealer.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace tolvex;

int main(int argc, char **argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(".config").toUtf8());
    qputenv("TOLVEX_KEYSTORE", "file");
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 20009;
    constexpr int kStored = 9;

    registerBoxAdapters(BoxStore::instance());
    BoxStore::instance().setSealer(std::make_shared<SecretSealer>(SecretSealer::generateKey()));
    BoxStoreHelper::instance().initBoxStore();
    auto *service = Registry::put<HttpService>([] { return nullptr; }, BoxStore::instance().credentials());
    auto *hosts = Registry::find<HostServiceLogic>();
    test::runTask(hosts->load());
    for (int i = 0; i < kStored; ++i) {
        test::runTask(hosts->addHost(bench::sampleHost(i)));
    }
    Json snapshot{{"hosts", Json::array()}, {"commands", Json::array()},      {"certificates", Json::array()},
                  {"groups", Json::array()}, {"commandGroups", Json::array()}, {"notes", Json::array()},
                  {"noteGroups", Json::array()}};
    for (int i = 0; i < count; ++i) {
        auto h = bench::sampleHost(i);
        h->name += QStringLiteral(" (backup)");
        snapshot["hosts"].push_back(h->toJson());
    }

    const QString content = SyncCipher::encryptV2(QStringLiteral("pw"), QString::fromStdString(snapshot.dump()));
    snapshot = nullptr;

    QElapsedTimer timer;
    timer.start();
    const std::optional<QString> text = SyncCipher::decrypt(QStringLiteral("pw"), content);
    if (!text) {
        std::fprintf(stderr, "restore_bench: the backup does not decrypt\n");
        return 1;
    }
    test::runTask(service->updateLocalData(Json::parse(text->toStdString())));
    const qint64 ms = timer.elapsed();
    const bool whole = hosts->state->hosts.size() == std::size_t(std::max(count, kStored)) &&
                       hosts->stored().size() == hosts->state->hosts.size();
    std::printf("restore of %d hosts (%d stored before, backup %.1f MiB): %.2f s, %zu listed%s\n", count, kStored,
                content.size() / 1048576.0, ms / 1000.0, hosts->state->hosts.size(), whole ? "" : " (NOT WHOLE)");
    return whole ? 0 : 1;
}
