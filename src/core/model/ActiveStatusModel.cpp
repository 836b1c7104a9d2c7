#include "core/model/ActiveStatusModel.h"

#include "core/model/JsonFields.h"

namespace tolvex {

nlohmann::ordered_json ActiveStatusModel::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = json::text(id);
    j["noticeRead"] = json::text(noticeRead);
    j["skipVersion"] = json::integer(skipVersion);
    return j;
}

} // namespace tolvex
