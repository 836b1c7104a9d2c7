/*
 * Writes a setting as JSON through the shared record writer.
 */
#include "core/model/config_models/ConfigItem.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json ConfigItem::toJson() const { return record::toJson(*this); }

} // namespace tolvex
