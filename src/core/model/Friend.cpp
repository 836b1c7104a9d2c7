/*
 * Hands Friend's JSON conversion, in both directions, to the generic code driven by its
 * RecordTable.
 */
#include "core/model/Friend.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json Friend::toJson() const { return record::toJson(*this); }

Friend Friend::fromJson(const nlohmann::ordered_json &json) { return record::fromJson<Friend>(json); }

} // namespace tolvex
