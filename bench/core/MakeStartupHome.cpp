// Writes a home folder whose data folder holds a number of saved hosts, for
// timing the start-up on a filled store (scripts/startup-time.sh).
//   make_startup_home <home-folder> <host-count>
#include "core/model/BoxAdapters.h"
#include "core/model/HostModel.h"
#include "core/storage/BoxStore.h"
#include "core/common/util/Task.h"
#include "core/storage/SealKeyStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>

using namespace tolvex;

namespace {

std::shared_ptr<HostModel> host(int i) {
    auto h = std::make_shared<HostModel>();
    h->id = QStringLiteral("8c2f6a4e-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    h->ipAddress = QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256);
    h->groupId = QStringLiteral("default");
    h->username = QStringLiteral("root");
    h->password = QStringLiteral("password-%1").arg(i);
    h->name = QStringLiteral("server %1").arg(i);
    h->remark = QStringLiteral("rack %1").arg(i % 12);
    h->order = i;
    h->encoding = QStringLiteral("utf-8");
    return h;
}

QCoro::Task<> fill(const QString &data, int count) {
    BoxStore store;
    store.setDataFolder(data);
    registerBoxAdapters(store);
    Box *box = co_await store.openBox<HostModel>(QStringLiteral("hosts"));
    std::vector<std::pair<BoxKey, BoxValue>> all;
    for (int i = 0; i < count; ++i) {
        auto h = host(i);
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
    SealKeyStore::setMode(SealKeyStore::Mode::FileOnly);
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
