#pragma once

#include "core/http/HttpService.h"

#include <QString>

namespace tolvex {

// Reading the service's answer envelope ("success", "data", "message", "code").
struct AnswerEnvelope {
    // Only a literal true counts: "success": "false" or 1 is not a success.
    static bool succeeded(const HttpService::Answer &answer) {
        return answer && answer->is_object() && answer->value("success", Json()) == Json(true);
    }
    // The "message" text, or "" when there is none or it is not a text.
    static QString message(const HttpService::Answer &answer) {
        if (!answer || !answer->is_object()) {
            return {};
        }
        const auto it = answer->find("message");
        return it != answer->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    }
};

} // namespace tolvex
