#include "core/model/CertificateModelAdapter.h"

#include "core/model/RecordValues.h"

namespace tolvex {

std::vector<BoxField> CertificateModelAdapter::write(const CertificateModel &r) const {
    return {{0, r.id},
            {1, r.name},
            {2, r.length},
            {3, record::secret(r.privateKey)},
            {4, record::secret(r.privateKeyPassword)},
            {5, r.version}};
}

std::shared_ptr<CertificateModel> CertificateModelAdapter::read(const BoxFields &f) const {
    auto c = std::make_shared<CertificateModel>();
    c->id = f.text(0);
    c->name = f.text(1);
    c->length = f.integer(2);
    c->privateKey = f.secret(3, true).value_or(QString());
    c->privateKeyPassword = f.secret(4, false);
    c->version = f.integer(5);
    return c;
}

} // namespace tolvex
