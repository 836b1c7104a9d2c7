#include "core/model/ActiveStatusModel.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json ActiveStatusModel::toJson() const { return record::toJson(*this); }

} // namespace tolvex
