/*
 * Hands QRCodeModel's JSON conversion, in both directions, to the generic code driven by its
 * RecordTable.
 */
#include "core/model/QRCodeModel.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json QRCodeModel::toJson() const { return record::toJson(*this); }

QRCodeModel QRCodeModel::fromJson(const nlohmann::ordered_json &json) { return record::fromJson<QRCodeModel>(json); }

} // namespace tolvex
