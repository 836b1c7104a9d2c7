#include "core/model/CertificateModel.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json CertificateModel::toJson() const { return record::toJson(*this); }

std::shared_ptr<CertificateModel> CertificateModel::fromJson(const nlohmann::ordered_json &json) {
    return std::make_shared<CertificateModel>(record::fromJson<CertificateModel>(json));
}

} // namespace tolvex
