// Box store figures: opening a box of 10,000 hosts, and 1,000 single-record
// batches (each on disk before the next starts, and all queued at once).
#include "core/model/BoxAdapters.h"
#include "core/model/HostModel.h"
#include "core/storage/BoxStore.h"
#include "core/storage/CredentialStore.h"
#include "core/SampleHosts.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <exception>
#include <memory>
#include <optional>

using namespace tolvex;

namespace {

QCoreApplication &app() {
    static int argc = 1;
    static char name[] = "box_store_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

template <class T>
T awaitTask(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        loop.exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

struct Folder {
    Folder() {
        app();
        qputenv("XDG_CONFIG_HOME", QDir(dir.path()).filePath(".config").toUtf8());
        data = QDir(dir.path()).filePath("TolvexPro");
    }
    std::unique_ptr<BoxStore> store() const {
        auto s = std::make_unique<BoxStore>(CredentialStore(CredentialStore::Mode::FileOnly));
        s->setDataFolder(data);
        registerBoxAdapters(*s);
        return s;
    }
    QTemporaryDir dir;
    QString data;
};

std::shared_ptr<HostModel> host(int i) {
    auto h = bench::sampleHost(i);
    h->lastConnection = DateTime::now();
    h->jumpHostIds = QStringList{QStringLiteral("jump-a")};
    return h;
}

void BM_OpenBoxOf10000Hosts(benchmark::State &state) {
    Folder folder;
    {
        auto s = folder.store();
        Box *box = awaitTask(s->openBox<HostModel>("hosts"));
        std::vector<std::pair<BoxKey, BoxValue>> all;
        for (int i = 0; i < 10000; ++i) {
            auto h = host(i);
            all.emplace_back(h->id, h);
        }
        awaitTask(box->putAll(std::move(all)));
    }
    for (auto _ : state) {
        auto s = folder.store();
        Box *box = awaitTask(s->openBox<HostModel>("hosts"));
        benchmark::DoNotOptimize(box->length());
        state.PauseTiming();
        s.reset(); // joins the box's worker
        state.ResumeTiming();
    }
    state.counters["records"] = 10000;
}
BENCHMARK(BM_OpenBoxOf10000Hosts)->Unit(benchmark::kMillisecond);

void BM_Put1000SingleRecordBatches(benchmark::State &state) {
    const bool queued = state.range(0) != 0;
    Folder folder;
    auto s = folder.store();
    Box *box = awaitTask(s->openBox<HostModel>("hosts"));
    std::vector<std::shared_ptr<HostModel>> hosts;
    for (int i = 0; i < 1000; ++i) {
        hosts.push_back(host(i));
    }
    for (auto _ : state) {
        if (queued) {
            std::vector<QCoro::Task<>> pending;
            pending.reserve(hosts.size());
            for (const auto &h : hosts) {
                pending.push_back(box->put(h->id, h));
            }
            for (auto &t : pending) {
                awaitTask(std::move(t));
            }
        } else {
            for (const auto &h : hosts) {
                awaitTask(box->put(h->id, h));
            }
        }
    }
    state.counters["batches/s"] =
        benchmark::Counter(double(hosts.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Put1000SingleRecordBatches)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
