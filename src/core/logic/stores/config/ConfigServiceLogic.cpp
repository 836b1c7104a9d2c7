#include "core/logic/stores/config/ConfigServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/model/config_models/ConfigValues.h"
#include "core/storage/BoxStoreHelper.h"

#include <QPointer>

#include <utility>

namespace tolvex {

ConfigServiceLogic::ConfigServiceLogic(ConfigState::EarlierDefaults earlierDefaults)
    : state(Registry::put<ConfigState>(std::move(earlierDefaults))) {}

void ConfigServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

// The store may be replaced (restart, sign-out) while a coroutine of it waits:
// each one checks after its waits that the store is still there.
QCoro::Task<Box *> ConfigServiceLogic::_openBox() {
    if (!_box) {
        QPointer<ConfigServiceLogic> self(this);
        Box *box = co_await BoxStoreHelper::instance().openBox<ConfigItem>(QString::fromLatin1(kBoxName));
        if (!self) {
            co_return box;
        }
        _box = box;
    }
    co_return _box;
}

QCoro::Task<> ConfigServiceLogic::load() {
    QPointer<ConfigServiceLogic> self(this);
    Box *box = co_await _openBox();
    if (!self) {
        co_return;
    }
    co_await state->fetchConfigs(box);
}

QCoro::Task<std::shared_ptr<ConfigItem>> ConfigServiceLogic::loadConfig(QString name) {
    Box *box = co_await _openBox();
    co_return box->getRecord<ConfigItem>(name);
}

QCoro::Task<ConfigValue> ConfigServiceLogic::loadValue(QString name) {
    Box *box = co_await _openBox();
    const std::shared_ptr<ConfigItem> item = box->getRecord<ConfigItem>(name);
    co_return item ? item->value : ConfigValue();
}

QCoro::Task<> ConfigServiceLogic::updateConfig(QString name, ConfigValue value) {
    QPointer<ConfigServiceLogic> self(this);
    Box *box = co_await _openBox();
    if (!self) {
        co_return;
    }
    auto item = box->getRecord<ConfigItem>(name);
    if (!item) {
        co_return;
    }
    // The record is the box's own object: a refused write must not leave the new value in memory.
    ConfigValue previous = std::exchange(item->value, std::move(value));
    try {
        co_await box->put(item->name, item);
    } catch (...) {
        item->value = std::move(previous);
        throw;
    }
    if (!self) {
        co_return;
    }
    co_await state->fetchConfigs(box);
}

QCoro::Task<> ConfigServiceLogic::saveConfig(std::shared_ptr<ConfigItem> item) {
    Box *box = co_await _openBox();
    co_await box->put(item->name, item);
}

std::shared_ptr<ConfigItem> ConfigServiceLogic::storedConfig(const QString &name) const {
    Box *box = _box ? _box : BoxStoreHelper::instance().openedBox(QString::fromLatin1(kBoxName));
    return box ? box->getRecord<ConfigItem>(name) : nullptr;
}

QString ConfigServiceLogic::siteUrl() const {
    const auto item = storedConfig(QStringLiteral("site_url"));
    QString site = item ? configText(item->value).trimmed() : QString();
    if (site.isEmpty()) {
        site = QString::fromLatin1(ConfigState::kSiteUrl);
    }
    while (site.endsWith(QLatin1Char('/'))) {
        site.chop(1);
    }
    return site;
}

std::optional<int> ConfigServiceLogic::syncTime() const {
    const auto item = storedConfig(QStringLiteral("sync_time"));
    if (!item) {
        return std::nullopt;
    }
    if (const auto *v = std::get_if<std::int64_t>(&item->value)) {
        return int(*v);
    }
    return std::nullopt;
}

} // namespace tolvex
