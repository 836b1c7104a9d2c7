/*
 * Keeps the stored certificates and the shown list in step: a write opens the box if needed,
 * changes it, and then _reload copies the whole box into state->certificates. Lookups by id read
 * that list rather than the box. _reload uses _box unchecked, so _openBox has to be awaited first.
 */
#include "core/logic/certificate/CertificateServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/AutoSyncCloud.h"
#include "core/common/util/Task.h"
#include "core/storage/BoxStoreHelper.h"

namespace tolvex {

CertificateServiceLogic::CertificateServiceLogic() : state(Registry::put<CertificateState>()) {}

void CertificateServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

QCoro::Task<> CertificateServiceLogic::load() {
    co_await _openBox();
    _reload();
}

QCoro::Task<Box *> CertificateServiceLogic::_openBox() {
    if (!_box) {
        _box = co_await BoxStoreHelper::instance().openBox<CertificateModel>(QString::fromLatin1(kBoxName));
    }
    co_return _box;
}

void CertificateServiceLogic::_reload() {
    auto certificates = _box->records<CertificateModel>();
    // The size is read before the next line moves the records away; afterwards the vector could no
    // longer be relied on for it.
    certificateKeys.assign(makeViewKeys(certificates.size()));
    state->certificates.assign(std::move(certificates));
}

std::shared_ptr<CertificateModel> CertificateServiceLogic::getCertificateById(const QString &id) const {
    for (const auto &c : state->certificates) {
        if (c->id == id) {
            return c;
        }
    }
    return nullptr;
}

QCoro::Task<> CertificateServiceLogic::addCertificate(std::shared_ptr<CertificateModel> certificate) {
    Box *box = co_await _openBox();
    co_await box->put(certificate->id, certificate);
    _reload();
    autoSyncCloud();
}

QCoro::Task<> CertificateServiceLogic::updateCertificate(std::shared_ptr<CertificateModel> certificate) {
    Box *box = co_await _openBox();
    // Counts up from the version in the record passed in, so 3 is stored as 4 and the caller's
    // object then reads 4 too.
    certificate->version += 1;
    co_await box->put(certificate->id, certificate);
    _reload();
    autoSyncCloud();
}

QCoro::Task<> CertificateServiceLogic::deleteCertificate(QString id) {
    Box *box = co_await _openBox();
    co_await box->deleteKey(id);
    _reload();
}

} // namespace tolvex
