/*
 * Writes one choice as JSON through the shared record writer.
 */
#include "core/model/config_models/ConfigOption.h"

#include "core/model/RecordJson.h"

namespace tolvex {

nlohmann::ordered_json ConfigOption::toJson() const { return record::toJson(*this); }

} // namespace tolvex
