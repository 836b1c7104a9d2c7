#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/util/AutoSyncCloud.h"
#include "core/storage/Box.h"
#include "core/storage/BoxStoreHelper.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tolvex {

// How an update sets the version of the record it is handed.
enum class VersionRule {
    None,        // the record type has no version
    AboveStored, // the stored record's version + 1; a record the box lacks keeps its own
    OwnPlusOne,  // the handed record's own version + 1
};

// What a store does beyond writing: the version rule of its updates and which
// writes start the automatic upload (deletes never do).
struct StoreRules {
    VersionRule version = VersionRule::None;
    bool uploadsOnAdd = false;
    bool uploadsOnUpdate = false;
};

// One box of records of one type, keyed by a text field, behind an observable
// list: every write awaits the box, then reloads the list from it (one
// notification). The list is read through a function because the store that
// owns it is still being built when this part is.
template <class Model, QString Model::*Key = &Model::id>
class RecordStore {
public:
    using Record = std::shared_ptr<Model>;
    using Records = std::vector<Record>;
    using List = RxList<Record>;

    const char *boxName() const { return _boxName; }
    // The observable list the store shows.
    const List &list() const { return _list(); }

    // The first listed record with that key (immediate).
    Record getById(const QString &key) const {
        for (const auto &r : _list()) {
            if ((*r).*Key == key) {
                return r;
            }
        }
        return nullptr;
    }

    // Every stored record in key order, whatever the list shows (immediate;
    // empty while the box is not open).
    Records stored() const {
        Box *box = _openedBox();
        return box ? box->template records<Model>() : Records{};
    }

    // Stores the record under its key (replacing one with the same key).
    QCoro::Task<> add(Record record) {
        const auto alive = _alive;
        Box *box = co_await _openBox();
        if (!*alive) {
            co_return;
        }
        co_await box->put((*record).*Key, record);
        if (!*alive) {
            co_return;
        }
        _reload();
        if (_rules.uploadsOnAdd) {
            autoSyncCloud();
        }
    }

    QCoro::Task<> update(Record record) {
        const auto alive = _alive;
        Box *box = co_await _openBox();
        if (!*alive) {
            co_return;
        }
        if constexpr (requires { record->version += 1; }) {
            if (_rules.version == VersionRule::OwnPlusOne) {
                record->version += 1;
            } else if (_rules.version == VersionRule::AboveStored) {
                // The stored record, not a filtered list, holds the version to raise.
                if (auto stored = box->template getRecord<Model>((*record).*Key)) {
                    record->version = stored->version + 1;
                }
            }
        }
        co_await box->put((*record).*Key, record);
        if (!*alive) {
            co_return;
        }
        _reload();
        if (_rules.uploadsOnUpdate) {
            autoSyncCloud();
        }
    }

    // Updates the record when known says its key is stored already, else adds it.
    QCoro::Task<> upsert(Record record, bool known) {
        return known ? update(std::move(record)) : add(std::move(record));
    }

    // One upsert per write, in order, ending as those would one after the
    // other, at the cost of one: the box takes them in one batch and the list
    // is reloaded once. Should the batch be refused or fail, the writes are
    // made one by one instead, so the records before the bad one stay.
    QCoro::Task<> upsertAll(std::vector<std::pair<Record, bool>> writes) {
        if (writes.empty()) {
            co_return;
        }
        const auto alive = _alive;
        Box *box = co_await _openBox();
        if (!*alive) {
            co_return;
        }
        std::vector<std::int64_t> ownVersions;
        std::vector<std::pair<BoxKey, BoxValue>> entries;
        entries.reserve(writes.size());
        bool uploads = false;
        if constexpr (requires(Model m) { m.version += 1; }) {
            // The version an update raises is the one stored when it runs,
            // which may be an earlier write of this batch.
            QHash<QString, std::int64_t> written;
            ownVersions.reserve(writes.size());
            for (const auto &[record, known] : writes) {
                ownVersions.push_back(record->version);
                const QString &key = (*record).*Key;
                if (known && _rules.version == VersionRule::OwnPlusOne) {
                    record->version += 1;
                } else if (known && _rules.version == VersionRule::AboveStored) {
                    if (const auto it = written.constFind(key); it != written.cend()) {
                        record->version = *it + 1;
                    } else if (auto stored = box->template getRecord<Model>(key)) {
                        record->version = stored->version + 1;
                    }
                }
                written.insert(key, record->version);
            }
        }
        for (const auto &[record, known] : writes) {
            entries.emplace_back((*record).*Key, record);
            uploads = uploads || (known ? _rules.uploadsOnUpdate : _rules.uploadsOnAdd);
        }
        bool failed = false;
        try {
            co_await box->putAll(std::move(entries));
        } catch (...) {
            failed = true;
        }
        if (!*alive) {
            co_return;
        }
        if (failed) {
            if constexpr (requires(Model m) { m.version += 1; }) {
                for (std::size_t i = 0; i < ownVersions.size(); ++i) {
                    writes[i].first->version = ownVersions[i];
                }
            }
            for (auto &[record, known] : writes) {
                co_await upsert(record, known);
                if (!*alive) {
                    co_return;
                }
            }
            co_return;
        }
        _reload();
        if (uploads) {
            autoSyncCloud();
        }
    }

    QCoro::Task<> remove(QString key) {
        const auto alive = _alive;
        Box *box = co_await _openBox();
        if (!*alive) {
            co_return;
        }
        co_await box->deleteKey(key);
        if (!*alive) {
            co_return;
        }
        _reload();
    }

    // Opens the box when needed and loads the list.
    QCoro::Task<> load() {
        const auto alive = _alive;
        co_await _openBox();
        if (!*alive) {
            co_return;
        }
        _reload();
    }

protected:
    // show turns the box's records, in key order, into the list; by default
    // they are listed as they come.
    RecordStore(const char *boxName, StoreRules rules, std::function<List &()> list,
                std::function<void(Records)> show = {})
        : _boxName(boxName), _rules(rules), _list(std::move(list)), _show(std::move(show)) {}
    ~RecordStore() { *_alive = false; }

    QCoro::Task<Box *> _openBox() {
        if (!_box) {
            const auto alive = _alive;
            Box *box = co_await BoxStoreHelper::instance().template openBox<Model>(QString::fromLatin1(_boxName));
            if (!*alive) {
                co_return box;
            }
            _box = box;
        }
        co_return _box;
    }

    // The box when it is open already, also by another store; else none.
    Box *_openedBox() const {
        return _box ? _box : BoxStoreHelper::instance().openedBox(QString::fromLatin1(_boxName));
    }

    void _reload() {
        auto records = _box->template records<Model>();
        if (_show) {
            _show(std::move(records));
        } else {
            _list().assign(std::move(records));
        }
    }

    Box *_box = nullptr;
    // Cleared when the store goes: a write still awaiting its box must not
    // touch the store after (stores are replaced on restart and sign-out).
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

private:
    const char *_boxName;
    StoreRules _rules;
    std::function<List &()> _list;
    std::function<void(Records)> _show;
};

} // namespace tolvex
