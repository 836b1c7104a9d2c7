#pragma once

#include "core/common/util/OneShot.h"
#include "core/storage/BoxKey.h"
#include "core/storage/BoxValue.h"
#include "core/storage/CodecContext.h"
#include "core/storage/StoredRecord.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

namespace tolvex {

class BoxStore;
class BoxWriter;
struct BoxDiskFaults;

// An open box: one append-only data file whose live entries are all held in
// memory, ordered by key (integer keys first, then texts by UTF-16 code
// units). Lives on the UI thread; its disk work runs on a worker of its own.
//
// Reads are immediate and never touch the disk. Every write is one batch: the
// in-memory index shows it at once and the returned task completes when the
// batch is on disk (written and synced), or fails after the batch has been
// undone in memory. Batches reach the file strictly in call order. After a
// successful batch the box compacts itself when more than 60 frames are dead
// and they exceed 15 % of the live keys.
class Box : public QObject {
    Q_OBJECT
public:
    ~Box() override;

    // Lower-cased name, and its files in the data folder.
    const QString &name() const { return _name; }
    QString dataPath() const;
    QString compactionPath() const;
    QString lockPath() const;
    // The record type the box was opened for (BoxValue for any value).
    std::type_index valueType() const { return _valueType; }
    bool isOpen() const { return _open; }

    // --- Reads (immediate) ---
    // The live value under key, or none.
    BoxValue get(const BoxKey &key) const;
    bool containsKey(const BoxKey &key) const { return _index.count(key) > 0; }
    template <class T>
    std::shared_ptr<T> getRecord(const BoxKey &key) const {
        const BoxValue v = get(key);
        const auto *r = v.record();
        return r ? std::dynamic_pointer_cast<T>(*r) : nullptr;
    }
    std::vector<BoxKey> keys() const;
    std::vector<BoxValue> values() const;
    // The live records of type T in key order (other values are left out).
    template <class T>
    std::vector<std::shared_ptr<T>> records() const {
        std::vector<std::shared_ptr<T>> out;
        out.reserve(_index.size());
        for (const auto &[key, entry] : _index) {
            if (const auto *r = entry->value.record()) {
                if (auto t = std::dynamic_pointer_cast<T>(*r)) {
                    out.push_back(std::move(t));
                }
            }
        }
        return out;
    }
    int length() const { return int(_index.size()); }
    bool isEmpty() const { return _index.empty(); }
    // Frames in the data file that hold no live value any more.
    int deletedCount() const { return _deleted; }
    bool isCompacting() const { return _compacting; }

    // --- Writes ---
    // Refused before anything changes: a closed box ("Box has already been
    // closed."), a record of another type than the box's, a record already
    // stored in another box or under another key, a text key over 255 bytes,
    // a value without encoding.
    QCoro::Task<> put(BoxKey key, BoxValue value);
    QCoro::Task<> putAll(std::vector<std::pair<BoxKey, BoxValue>> entries);
    // Delete frames are written for live keys only; none live: nothing is written.
    QCoro::Task<> deleteKey(BoxKey key);
    QCoro::Task<> deleteAll(std::vector<BoxKey> keys);
    // Deletes every live key (one batch).
    QCoro::Task<> clear();
    // Waits for the queued batches, then rewrites the data file with one frame
    // per live key, in their file order. Nothing to do when no frame is dead.
    QCoro::Task<> compact();
    // Completes when every queued batch and compaction has finished.
    QCoro::Task<> flush();
    // Waits for the disk work, closes the files, deletes the lock file and
    // detaches every record. The store forgets the box; do not use it after.
    QCoro::Task<> close();

private:
    friend class BoxStore;
    Box(BoxStore *store, QString name, std::type_index valueType, QString folder,
        std::shared_ptr<BoxDiskFaults> faults);

    struct Entry {
        BoxKey key;
        BoxValue value;
        std::int64_t offset = -1; // -1 until the frame is on disk
        std::uint32_t length = 0;
    };
    struct Change {
        BoxKey key;
        std::shared_ptr<Entry> entry; // null for a delete
        std::shared_ptr<Entry> prev;  // what the key held before, null when not live
        std::uint32_t length = 0;
    };
    struct Batch {
        std::vector<Change> changes;
        int deletedAdded = 0;
        OneShot<> done;
    };
    using Write = std::pair<BoxKey, std::optional<BoxValue>>; // nullopt: delete

    QCoro::Task<> _load();
    OneShot<> _submit(std::vector<Write> writes);
    void _onWritten(const std::shared_ptr<Batch> &batch, std::int64_t offset, std::exception_ptr error);
    void _undo(const std::shared_ptr<Batch> &batch);
    bool _compactionDue() const;
    void _startCompaction(OneShot<> after, bool reportFailure);
    void _attach(const BoxValue &value, const BoxKey &key);
    void _detach(const BoxValue &value);

    BoxStore *_store;
    QString _name;
    std::type_index _valueType;
    QString _folder;
    std::unique_ptr<BoxWriter> _writer;
    std::map<BoxKey, std::shared_ptr<Entry>> _index;
    std::deque<std::shared_ptr<Batch>> _queue;
    int _deleted = 0;
    bool _open = false;
    bool _compacting = false;
    bool _compactionFailed = false; // stays set: no further compaction while open
    OneShot<> _compactionDone;
};

} // namespace tolvex
