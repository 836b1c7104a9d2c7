#include "core/storage/Box.h"

#include "core/storage/BoxFiles.h"
#include "core/storage/BoxFrame.h"
#include "core/storage/BoxStore.h"
#include "core/storage/BoxWriter.h"

#include <QDebug>

#include <algorithm>
#include <unordered_set>

namespace tolvex {

Box::Box(BoxStore *store, QString name, std::type_index valueType, QString folder,
         std::shared_ptr<BoxDiskFaults> faults)
    : _store(store), _name(std::move(name)), _valueType(valueType), _folder(std::move(folder)),
      _writer(std::make_unique<BoxWriter>(std::make_unique<BoxFiles>(_folder, _name, std::move(faults)), this)) {}

Box::~Box() {
    _writer.reset(); // joins the worker before the callbacks' target goes
    for (auto &[key, entry] : _index) {
        _detach(entry->value);
    }
}

QString Box::dataPath() const { return BoxFiles(_folder, _name).dataPath(); }
QString Box::compactionPath() const { return BoxFiles(_folder, _name).compactPath(); }
QString Box::lockPath() const { return BoxFiles(_folder, _name).lockPath(); }

BoxValue Box::get(const BoxKey &key) const {
    auto it = _index.find(key);
    return it == _index.end() ? BoxValue() : it->second->value;
}

std::vector<BoxKey> Box::keys() const {
    std::vector<BoxKey> out;
    out.reserve(_index.size());
    for (const auto &[key, entry] : _index) {
        out.push_back(key);
    }
    return out;
}

std::vector<BoxValue> Box::values() const {
    std::vector<BoxValue> out;
    out.reserve(_index.size());
    for (const auto &[key, entry] : _index) {
        out.push_back(entry->value);
    }
    return out;
}

void Box::_attach(const BoxValue &value, const BoxKey &key) {
    if (const auto *r = value.record(); r && *r) {
        (*r)->_box = this;
        (*r)->_key = key;
    }
}

void Box::_detach(const BoxValue &value) {
    if (const auto *r = value.record(); r && *r && (*r)->_box == this) {
        (*r)->_box = nullptr;
        (*r)->_key = BoxKey();
    }
}

namespace {
StoredRecord *recordOf(const BoxValue &v) {
    const auto *r = v.record();
    return r ? r->get() : nullptr;
}
} // namespace

// ---- open ----

QCoro::Task<> Box::_load() {
    using Result = std::shared_ptr<BoxFiles::OpenResult>;
    OneShot<Result> loaded;
    _writer->run([loaded, adapters = _store->adapters(),
                  sealer = _store->sealer()](BoxFiles &files) mutable -> BoxWriter::Continuation {
        try {
            auto result = std::make_shared<BoxFiles::OpenResult>(files.open(adapters, sealer));
            return [loaded, result]() mutable { loaded.complete(result); };
        } catch (...) {
            return [loaded, error = std::current_exception()]() mutable { loaded.fail(error); };
        }
    });
    const Result result = co_await loaded;

    std::vector<BoxKey> legacy;
    for (auto &e : result->entries) {
        auto entry = std::make_shared<Entry>(Entry{e.key, std::move(e.value), e.offset, e.length});
        _attach(entry->value, entry->key);
        if (e.plainSecret) {
            legacy.push_back(e.key);
        }
        _index.emplace_hint(_index.end(), e.key, std::move(entry));
    }
    _deleted = result->deletedCount;
    _open = true;
    if (result->unsealFailures > 0) {
        qDebug().noquote() << QStringLiteral("Box %1: %2 sealed value(s) could not be unsealed with this "
                                             "account's key and read as none.")
                                  .arg(_name)
                                  .arg(result->unsealFailures);
    }
    if (result->plainSecretSeen) {
        // Secrets of an earlier installation lie in the clear: seal them now and
        // compact, so no clear copy stays in the file.
        std::vector<Write> rewrites;
        for (const auto &key : legacy) {
            rewrites.emplace_back(key, _index.at(key)->value);
        }
        // The box opens even when this fails; the next write of each record seals it.
        try {
            if (!rewrites.empty()) {
                co_await _submit(std::move(rewrites));
            }
            co_await compact();
        } catch (const std::exception &e) {
            qDebug().noquote() << "Box" << _name
                               << "could not seal the secrets of an earlier installation:" << e.what();
        }
    }
}

// ---- writes ----

QCoro::Task<> Box::put(BoxKey key, BoxValue value) {
    std::vector<Write> writes;
    writes.emplace_back(std::move(key), std::move(value));
    co_await _submit(std::move(writes));
}

QCoro::Task<> Box::putAll(std::vector<std::pair<BoxKey, BoxValue>> entries) {
    std::vector<Write> writes;
    writes.reserve(entries.size());
    for (auto &[k, v] : entries) {
        writes.emplace_back(std::move(k), std::move(v));
    }
    co_await _submit(std::move(writes));
}

QCoro::Task<> Box::deleteKey(BoxKey key) {
    std::vector<Write> writes;
    writes.emplace_back(std::move(key), std::nullopt);
    co_await _submit(std::move(writes));
}

QCoro::Task<> Box::deleteAll(std::vector<BoxKey> keys) {
    std::vector<Write> writes;
    writes.reserve(keys.size());
    for (auto &k : keys) {
        writes.emplace_back(std::move(k), std::nullopt);
    }
    co_await _submit(std::move(writes));
}

QCoro::Task<> Box::clear() { co_await deleteAll(keys()); }

OneShot<> Box::_submit(std::vector<Write> writes) {
    if (!_open) {
        throw BoxError("Box has already been closed.");
    }
    // Deletes only for keys live now, each once; a later write of a key in
    // the same batch replaces the earlier one.
    {
        std::vector<Write> kept;
        kept.reserve(writes.size());
        std::unordered_set<BoxKey> deleted;
        for (auto &w : writes) {
            if (!w.second) {
                if (!_index.count(w.first) || !deleted.insert(w.first).second) {
                    continue;
                }
            }
            kept.push_back(std::move(w));
        }
        writes = std::move(kept);
    }
    OneShot<> done;
    if (writes.empty()) {
        done.complete();
        return done;
    }

    std::unordered_set<const StoredRecord *> seen;
    for (const auto &[key, value] : writes) {
        if (!value) {
            continue;
        }
        StoredRecord *rec = recordOf(*value);
        if (!rec) {
            if (_valueType != std::type_index(typeid(BoxValue)) && !value->isNone()) {
                throw BoxError(QStringLiteral("The box \"%1\" holds records only.").arg(_name));
            }
            continue;
        }
        if (_valueType != std::type_index(typeid(BoxValue)) && std::type_index(typeid(*rec)) != _valueType) {
            throw BoxError(QStringLiteral("The box \"%1\" cannot hold a record of another type.").arg(_name));
        }
        if ((rec->_box && (rec->_box != this || !(rec->_key == key))) || !seen.insert(rec).second) {
            throw BoxError("The same record cannot be stored in two boxes or under two keys.");
        }
    }

    // Encode everything before the index changes, so a refusal changes nothing.
    const EncodeContext ctx{_store->adapters(), _store->sealer()};
    QByteArray bytes;
    auto batch = std::make_shared<Batch>();
    batch->changes.reserve(writes.size());
    for (const auto &[key, value] : writes) {
        Change c;
        c.key = key;
        BoxFrame::encode(bytes, key, value ? &*value : nullptr, ctx, &c.length);
        if (value) {
            c.entry = std::make_shared<Entry>(Entry{key, *value, -1, c.length});
        }
        batch->changes.push_back(std::move(c));
    }

    for (Change &c : batch->changes) {
        auto it = _index.find(c.key);
        if (it != _index.end()) {
            c.prev = it->second;
            ++_deleted;
            ++batch->deletedAdded;
        }
        if (c.entry) {
            if (c.prev && recordOf(c.prev->value) != recordOf(c.entry->value)) {
                _detach(c.prev->value);
            }
            _index[c.key] = c.entry;
            _attach(c.entry->value, c.key);
        } else {
            _detach(c.prev->value);
            _index.erase(it);
        }
    }
    batch->done = done;
    _queue.push_back(batch);
    _writer->append(std::move(bytes), [this, batch](std::int64_t offset, std::exception_ptr error) {
        _onWritten(batch, offset, std::move(error));
    });
    return done;
}

void Box::_onWritten(const std::shared_ptr<Batch> &batch, std::int64_t offset, std::exception_ptr error) {
    Q_ASSERT(!_queue.empty() && _queue.front() == batch);
    if (error) {
        _undo(batch);
        _queue.pop_front();
        batch->done.fail(error);
        return;
    }
    for (Change &c : batch->changes) {
        if (c.entry) {
            c.entry->offset = offset;
        }
        offset += c.length;
    }
    _queue.pop_front();
    if (_compactionDue()) {
        _startCompaction(batch->done, false);
    } else {
        batch->done.complete();
    }
}

void Box::_undo(const std::shared_ptr<Batch> &batch) {
    for (auto c = batch->changes.rbegin(); c != batch->changes.rend(); ++c) {
        // A later queued batch that wrote the key keeps its value and learns
        // what to restore should it fail too.
        Change *later = nullptr;
        for (std::size_t i = 1; i < _queue.size() && !later; ++i) {
            for (Change &lc : _queue[i]->changes) {
                if (lc.key == c->key) {
                    later = &lc;
                    break;
                }
            }
        }
        if (later) {
            later->prev = c->prev;
            continue;
        }
        if (c->entry && recordOf(c->entry->value) != (c->prev ? recordOf(c->prev->value) : nullptr)) {
            _detach(c->entry->value);
        }
        if (c->prev) {
            _index[c->key] = c->prev;
            if (StoredRecord *r = recordOf(c->prev->value); r && !r->_box) {
                _attach(c->prev->value, c->key);
            }
        } else {
            _index.erase(c->key);
        }
    }
    _deleted = std::max(0, _deleted - batch->deletedAdded);
}

bool Box::_compactionDue() const {
    if (!_queue.empty() || _compacting || _compactionFailed || _deleted <= 60) {
        return false;
    }
    return _index.empty() || double(_deleted) / double(_index.size()) > 0.15;
}

void Box::_startCompaction(OneShot<> after, bool reportFailure) {
    _compacting = true;
    _compactionDone = OneShot<>();
    std::vector<std::shared_ptr<Entry>> entries;
    entries.reserve(_index.size());
    for (const auto &[key, entry] : _index) {
        if (entry->offset >= 0) {
            entries.push_back(entry);
        }
    }
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a->offset < b->offset; });
    std::vector<std::pair<std::int64_t, std::uint32_t>> frames;
    frames.reserve(entries.size());
    for (const auto &e : entries) {
        frames.emplace_back(e->offset, e->length);
    }
    auto finish = [this, entries, after, reportFailure](std::exception_ptr error) mutable {
        _compacting = false;
        if (error) {
            _compactionFailed = true;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                qDebug().noquote() << "Box" << _name << e.what();
            }
            if (reportFailure) {
                after.fail(error);
            } else {
                after.complete();
            }
        } else {
            std::int64_t offset = 0;
            int dead = 0;
            for (const auto &e : entries) {
                e->offset = offset;
                offset += e->length;
                auto it = _index.find(e->key);
                if (it == _index.end() || it->second != e) {
                    ++dead; // replaced or deleted while the compaction ran
                }
            }
            _deleted = dead;
            after.complete();
        }
        _compactionDone.complete();
    };
    _writer->run([frames = std::move(frames), finish](BoxFiles &files) mutable -> BoxWriter::Continuation {
        std::exception_ptr error;
        try {
            files.compact(frames);
        } catch (...) {
            error = std::current_exception();
        }
        return [finish, error]() mutable { finish(error); };
    });
}

QCoro::Task<> Box::compact() {
    if (!_open) {
        throw BoxError("Box has already been closed.");
    }
    co_await flush();
    if (_deleted == 0 || _compacting || _compactionFailed) {
        co_return;
    }
    OneShot<> done;
    _startCompaction(done, true);
    co_await done;
}

QCoro::Task<> Box::flush() {
    while (true) {
        if (!_queue.empty()) {
            OneShot<> last = _queue.back()->done;
            try {
                co_await last;
            } catch (...) {
                // The batch's own caller hears of its failure.
            }
            continue;
        }
        if (_compacting) {
            OneShot<> c = _compactionDone;
            co_await c;
            continue;
        }
        break;
    }
}

QCoro::Task<> Box::close() {
    if (!_open) {
        co_return;
    }
    _open = false;
    co_await flush();
    OneShot<> closed;
    _writer->run([closed](BoxFiles &files) mutable -> BoxWriter::Continuation {
        files.close();
        return [closed]() mutable { closed.complete(); };
    });
    co_await closed;
    for (auto &[key, entry] : _index) {
        _detach(entry->value);
    }
    _index.clear();
    _store->_forget(this);
}

} // namespace tolvex
