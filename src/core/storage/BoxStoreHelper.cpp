#include "core/storage/BoxStoreHelper.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace tolvex {

BoxStoreHelper &BoxStoreHelper::instance() {
    static BoxStoreHelper helper;
    return helper;
}

QString BoxStoreHelper::storageRoot() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#ifdef Q_OS_WIN
    // An installed copy runs from the system drive; a portable copy keeps its data beside it.
    const QString current = QDir::currentPath();
    return current.startsWith(QLatin1String("C:"), Qt::CaseInsensitive) ? documents : current;
#else
    // No drive letters here: every copy keeps its data in the documents folder.
    return documents;
#endif
}

void BoxStoreHelper::initBoxStore() {
    const QString root = storageRoot();
    qDebug().noquote() << "持久化文件目录: " + root;
    store().setDataFolder(QDir(root).filePath(QStringLiteral("TolvexPro")));
}

QCoro::Task<Box *> BoxStoreHelper::openBox(const QString &name, std::type_index valueType) {
    return store().openBox(name, valueType);
}

Box *BoxStoreHelper::openedBox(const QString &name) const {
    return store().isBoxOpen(name) ? store().box(name) : nullptr;
}

bool BoxStoreHelper::hasDataFolder() const { return !store().dataFolder().isEmpty(); }

QCoro::Task<std::optional<QString>> BoxStoreHelper::get() {
    Box *box = co_await openBox<BoxValue>(QString::fromLatin1(kSettingsBox));
    const BoxValue value = box->get(BoxKey(kNewFeatureKey));
    if (const auto *text = value.as<QString>()) {
        co_return *text;
    }
    co_return std::nullopt;
}

QCoro::Task<> BoxStoreHelper::put() {
    Box *box = co_await openBox<BoxValue>(QString::fromLatin1(kSettingsBox));
    co_await box->put(BoxKey(kNewFeatureKey), BoxValue(QString::fromLatin1(kAppVersion)));
}

} // namespace tolvex
