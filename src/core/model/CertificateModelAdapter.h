#pragma once

#include "core/model/CertificateModel.h"
#include "core/storage/BoxAdapter.h"

namespace tolvex {

// Type id 2 (tag 34), 6 fields, indices 0–5; the key and its pass phrase sealed.
class CertificateModelAdapter : public RecordAdapter<CertificateModel> {
public:
    static constexpr int kTypeId = 2;
    CertificateModelAdapter() : RecordAdapter(kTypeId) {}
    const char *recordName() const override { return "CertificateModel"; }

protected:
    std::vector<BoxField> write(const CertificateModel &r) const override;
    std::shared_ptr<CertificateModel> read(const BoxFields &f) const override;
};

} // namespace tolvex
