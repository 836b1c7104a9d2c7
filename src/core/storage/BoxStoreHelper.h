#pragma once

#include "core/storage/Box.h"
#include "core/storage/BoxStore.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <typeindex>

namespace tolvex {

// The one way the application reaches the box store: picks the data folder
// and opens boxes by name. Holds no data of its own.
class BoxStoreHelper {
public:
    static constexpr const char *kAppVersion = "2.1.0";
    static constexpr const char *kSettingsBox = "settings";
    static constexpr const char *kNewFeatureKey = "newFeatureShownVersion";

    static BoxStoreHelper &instance();

    // The folder the data folder "TolvexPro" goes under.
    static QString storageRoot();
    // Points the box store at <storage root>/TolvexPro (created on first open).
    void initBoxStore();

    // The open box of that name, or the box opened now.
    template <class T>
    QCoro::Task<Box *> openBox(const QString &name) {
        return openBox(name, std::type_index(typeid(T)));
    }
    QCoro::Task<Box *> openBox(const QString &name, std::type_index valueType);
    // The box when it is open already, else null (never waits).
    Box *openedBox(const QString &name) const;
    // Whether a data folder has been chosen; stores skip loading without one.
    bool hasDataFolder() const;

    // The version whose new-features carousel was last shown, or nothing.
    QCoro::Task<std::optional<QString>> get();
    // Marks the current version's carousel as shown.
    QCoro::Task<> put();

    BoxStore &store() const { return BoxStore::instance(); }

private:
    BoxStoreHelper() = default;
};

} // namespace tolvex
