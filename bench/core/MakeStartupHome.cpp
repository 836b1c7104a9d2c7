// Writes a home folder whose data folder holds a number of saved hosts, for
// timing the start-up on a filled store (scripts/startup-time.sh).
//   make_startup_home <home-folder> <host-count>
#include "core/model/BoxAdapters.h"
#include "core/model/HostModel.h"
#include "core/storage/BoxStore.h"
#include "core/common/util/Task.h"
#include "core/storage/CredentialStore.h"
#include "core/SampleHosts.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>

using namespace tolvex;

namespace {

QCoro::Task<> fill(const QString &data, int count) {
    // The key file the application finds with TOLVEX_KEYSTORE=file.
    BoxStore store(CredentialStore(CredentialStore::Mode::FileOnly));
    store.setDataFolder(data);
    registerBoxAdapters(store);
    Box *box = co_await store.openBox<HostModel>(QStringLiteral("hosts"));
    std::vector<std::pair<BoxKey, BoxValue>> all;
    for (int i = 0; i < count; ++i) {
        auto h = bench::sampleHost(i);
        all.emplace_back(h->id, h);
    }
    co_await box->putAll(std::move(all));
    std::printf("%d hosts in %s\n", count, qPrintable(data));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_startup_home <home-folder> <host-count>\n");
        return 2;
    }
    const QString home = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int count = std::atoi(argv[2]);
    // The same folders the application finds under HOME.
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home).filePath(".config").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", QDir(home).filePath("Documents").toUtf8());
    QCoreApplication app(argc, argv);
    int rc = 1;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await fill(QDir(home).filePath(QStringLiteral("Documents/TolvexPro")), count);
            rc = 0;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "make_startup_home: %s\n", e.what());
        }
        QCoreApplication::exit(rc);
    };
    QTimer::singleShot(0, [&] { startDetached(run()); });
    app.exec();
    return rc;
}
