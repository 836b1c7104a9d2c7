/*
 * Writes a highlight rule as JSON through its RecordTable.
 */
#include "core/model/HighlightModel.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json HighlightModel::toJson() const { return record::toJson(*this); }

} // namespace tolvex
