#include "core/storage/BoxStore.h"

#include "core/storage/BoxError.h"

#include <QDebug>
#include <QDir>

namespace tolvex {

BoxStore::BoxStore(CredentialStore credentials)
    : _keys(credentials), _adapters(std::make_shared<AdapterTable>()) {}

BoxStore::~BoxStore() {
    for (Box *box : std::as_const(_boxes)) {
        delete box;
    }
}

BoxStore &BoxStore::instance() {
    static BoxStore store(CredentialStore(CredentialStore::modeFromEnvironment()));
    return store;
}

void BoxStore::setDataFolder(const QString &folder) {
    QString f = folder;
    if (f.size() > 1 && (f.endsWith(QLatin1Char('/')) || f.endsWith(QLatin1Char('\\')))) {
        f.chop(1);
    }
    _folder = f;
}

void BoxStore::registerAdapter(std::shared_ptr<const BoxAdapter> adapter) {
    _adapters = _adapters->with(std::move(adapter));
}

void BoxStore::setSealer(std::shared_ptr<const SecretSealer> sealer) {
    _sealer = std::move(sealer);
    _sealerTried = true;
}

void BoxStore::setDiskFaults(std::shared_ptr<BoxDiskFaults> faults) { _diskFaults = std::move(faults); }

bool BoxStore::isBoxOpen(const QString &name) const { return _boxes.contains(name.toLower()); }

Box *BoxStore::box(const QString &name) const {
    Box *b = _boxes.value(name.toLower());
    if (!b) {
        throw BoxError(QStringLiteral("Box not found. Did you forget to open the box \"%1\"?").arg(name));
    }
    return b;
}

Box *BoxStore::_checked(Box *box, std::type_index valueType) const {
    if (box->valueType() != valueType) {
        throw BoxError(QStringLiteral("The box \"%1\" is already open for another type.").arg(box->name()));
    }
    return box;
}

QCoro::Task<> BoxStore::_ensureSealer() {
    if (_sealerTried) {
        co_return;
    }
    if (_sealerLoading) {
        OneShot<> loading = *_sealerLoading;
        co_await loading;
        co_return;
    }
    OneShot<> loading;
    _sealerLoading = loading;
    try {
        const QByteArray key = co_await _keys.loadOrCreateKey();
        _sealer = std::make_shared<SecretSealer>(key);
    } catch (const std::exception &e) {
        qDebug().noquote() << "No key for sealing secrets:" << e.what();
    }
    _sealerTried = true;
    _sealerLoading.reset();
    loading.complete();
}

QCoro::Task<Box *> BoxStore::openBox(QString name, std::type_index valueType) {
    const QString lower = name.toLower();
    if (Box *open = _boxes.value(lower)) {
        co_return _checked(open, valueType);
    }
    if (_opening.contains(lower)) {
        OneShot<Box *> pending = _opening.value(lower);
        Box *b = co_await pending;
        co_return _checked(b, valueType);
    }
    if (_folder.isEmpty()) {
        throw BoxError("No data folder has been set. Set one before opening a box.");
    }
    OneShot<Box *> opening;
    _opening.insert(lower, opening);
    Box *box = nullptr;
    std::exception_ptr failure;
    try {
        co_await _ensureSealer();
        box = new Box(this, lower, valueType, _folder, _diskFaults);
        co_await box->_load();
    } catch (...) {
        failure = std::current_exception();
    }
    _opening.remove(lower);
    if (failure) {
        delete box;
        opening.fail(failure);
        std::rethrow_exception(failure);
    }
    _boxes.insert(lower, box);
    opening.complete(box);
    co_return box;
}

void BoxStore::_forget(Box *box) {
    if (_boxes.value(box->name()) == box) {
        _boxes.remove(box->name());
    }
    box->deleteLater();
}

} // namespace tolvex
