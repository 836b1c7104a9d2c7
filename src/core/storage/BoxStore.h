#pragma once

#include "core/common/util/OneShot.h"
#include "core/storage/AdapterTable.h"
#include "core/storage/Box.h"
#include "core/storage/BoxDiskFaults.h"
#include "core/storage/SealKeyStore.h"
#include "core/storage/SecretSealer.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <typeindex>

namespace tolvex {

// The box store: a data folder, the registered record adapters, the open
// boxes by lower-cased name and the credential store its sealing key comes
// from. One process-wide instance (instance()); tests may make their own.
// UI thread only.
class BoxStore : public QObject {
    Q_OBJECT
public:
    explicit BoxStore(CredentialStore credentials);
    ~BoxStore() override;

    // Made on first use with the credential store TOLVEX_KEYSTORE picks then.
    static BoxStore &instance();

    // Where this machine's secrets are kept (the sealing key, the sync password).
    const CredentialStore &credentials() const { return _keys.credentials(); }

    // Remembers the folder (one trailing separator removed); nothing is
    // touched until a box opens, which creates the folder when missing.
    void setDataFolder(const QString &folder);
    const QString &dataFolder() const { return _folder; }

    // Refuses a type id outside 0..223 ("TypeId <id> not allowed.") and an id
    // or a record type that already has an adapter. Register before opening.
    void registerAdapter(std::shared_ptr<const BoxAdapter> adapter);
    std::shared_ptr<const AdapterTable> adapters() const { return _adapters; }

    // Sealing of secret fields. Unless set here, the key is fetched (or made)
    // from the credential store when the first box opens; without any key, sealed
    // values read as none and writing a secret fails.
    void setSealer(std::shared_ptr<const SecretSealer> sealer);
    std::shared_ptr<const SecretSealer> sealer() const { return _sealer; }

    // Disk trouble a test stages for the boxes opened from now on; none: the
    // disk as it is.
    void setDiskFaults(std::shared_ptr<BoxDiskFaults> faults);

    // Opens the box of that name (lower-cased) for values of type T (a record
    // type, or BoxValue for any value), or returns it when open. Concurrent
    // opens of one name share one opening. Fails without a data folder, when
    // the box is open for another type, when another process holds its lock,
    // or when a record in it cannot be read; the files keep their bytes then.
    template <class T>
    QCoro::Task<Box *> openBox(QString name) {
        return openBox(std::move(name), std::type_index(typeid(T)));
    }
    QCoro::Task<Box *> openBox(QString name, std::type_index valueType);

    bool isBoxOpen(const QString &name) const;
    // Whether an open of that name is still reading its files.
    bool isBoxOpening(const QString &name) const { return _opening.contains(name.toLower()); }
    // The open box of that name; throws BoxError when it is not open.
    Box *box(const QString &name) const;

private:
    friend class Box;
    void _forget(Box *box);
    QCoro::Task<> _ensureSealer();
    Box *_checked(Box *box, std::type_index valueType) const;

    SealKeyStore _keys;
    QString _folder;
    std::shared_ptr<const AdapterTable> _adapters;
    std::shared_ptr<const SecretSealer> _sealer;
    std::shared_ptr<BoxDiskFaults> _diskFaults;
    bool _sealerTried = false;
    std::optional<OneShot<>> _sealerLoading;
    QHash<QString, Box *> _boxes; // owned
    QHash<QString, OneShot<Box *>> _opening;
};

} // namespace tolvex
