#pragma once

#include "core/model/BoxAdapters.h"
#include "core/storage/BoxStore.h"
#include "support/TempHome.h"
#include "support/RunTask.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace tolvex::test {

// A box store over a fresh data folder in a temporary home, with every
// adapter registered, the key file as the sealing key's home and disk faults
// a test may stage (kept over a restart).
class BoxFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder = QDir(home.path()).filePath(QStringLiteral("data/TolvexPro"));
        store = makeStore();
    }
    void TearDown() override { store.reset(); }

    std::unique_ptr<BoxStore> makeStore(std::shared_ptr<const SecretSealer> sealer = nullptr) const {
        auto s = std::make_unique<BoxStore>(CredentialStore(CredentialStore::Mode::FileOnly));
        s->setDataFolder(folder);
        registerBoxAdapters(*s);
        s->setDiskFaults(disk);
        if (sealer) {
            s->setSealer(std::move(sealer));
        }
        return s;
    }

    template <class T>
    Box *open(const QString &name) {
        return runTask(store->openBox<T>(name));
    }

    // Drops every open box as a process end would, and starts a new store.
    void restart(std::shared_ptr<const SecretSealer> sealer = nullptr) {
        store.reset();
        store = makeStore(std::move(sealer));
    }

    QString path(const QString &file) const { return QDir(folder).filePath(file); }
    QByteArray bytes(const QString &file) const {
        QFile f(path(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const QString &file, const QByteArray &data) const {
        QDir().mkpath(folder);
        QFile f(path(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }

    TempHome home;
    QString folder;
    std::shared_ptr<BoxDiskFaults> disk = std::make_shared<BoxDiskFaults>();
    std::unique_ptr<BoxStore> store;
};

// Waits for a task and returns the error text it failed with ("" for success).
inline QString failureOf(QCoro::Task<> task) {
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

inline QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

} // namespace tolvex::test

#include "core/model/HostModel.h"

namespace tolvex::test {

inline std::shared_ptr<HostModel> sampleHost(const QString &id, const QString &password = QStringLiteral("pw")) {
    auto h = std::make_shared<HostModel>();
    h->id = id;
    h->ipAddress = QStringLiteral("10.0.0.1");
    h->groupId = QStringLiteral("default");
    h->username = QStringLiteral("root");
    h->password = password;
    h->name = QStringLiteral("host ") + id;
    h->encoding = QStringLiteral("utf-8");
    return h;
}

} // namespace tolvex::test
