#pragma once

#include "core/logic/stores/RecordStore.h"
#include "core/logic/ViewKey.h"
#include "core/logic/stores/certificate/CertificateState.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace tolvex {

// The private-key store: box "certificates", keyed by id.
class CertificateServiceLogic : public Controller, public RecordStore<CertificateModel> {
public:
    static constexpr const char *kBoxName = "certificates";

    CertificateServiceLogic();

    CertificateState *state = nullptr;
    // One fresh key per listed certificate, replaced with the list.
    RxList<ViewKey> certificateKeys;

    void onInit() override;

    std::shared_ptr<CertificateModel> getCertificateById(const QString &id) const { return getById(id); }
    QCoro::Task<> addCertificate(std::shared_ptr<CertificateModel> certificate) { return add(std::move(certificate)); }
    // Raises the given record's own version by one.
    QCoro::Task<> updateCertificate(std::shared_ptr<CertificateModel> certificate) {
        return update(std::move(certificate));
    }
    // Hosts that use the key are left as they are.
    QCoro::Task<> deleteCertificate(QString id) { return remove(std::move(id)); }
};

} // namespace tolvex
