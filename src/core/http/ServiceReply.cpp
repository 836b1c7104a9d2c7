#include "core/http/ServiceReply.h"

#include "core/http/AnswerEnvelope.h"

namespace tolvex {

ServiceReply ServiceReply::of(const HttpTransport::Answer &answer) {
    if (!answer) {
        return {};
    }
    if (!answer->is_object()) {
        return {Kind::notEnvelope, {}};
    }
    return {AnswerEnvelope::succeeded(answer) ? Kind::accepted : Kind::refused, AnswerEnvelope::message(answer)};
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
