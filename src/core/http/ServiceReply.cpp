#include "core/http/ServiceReply.h"

namespace tolvex {

ServiceReply ServiceReply::of(const HttpTransport::Answer &answer) {
    if (!answer) {
        return {};
    }
    if (!answer->is_object()) {
        return {Kind::notEnvelope, {}};
    }
    // Only a literal true counts: "success": "true" or 1 is a refusal.
    const bool success = answer->value("success", Json()) == Json(true);
    const auto it = answer->find("message");
    QString message;
    if (it != answer->end() && it->is_string()) {
        message = QString::fromStdString(it->get<std::string>());
    }
    return {success ? Kind::accepted : Kind::refused, message};
}

const Json &answerData(const HttpTransport::Answer &answer) {
    static const Json none;
    if (!answer || !answer->is_object()) {
        return none;
    }
    const auto it = answer->find("data");
    return it != answer->end() ? *it : none;
}

} // namespace tolvex
