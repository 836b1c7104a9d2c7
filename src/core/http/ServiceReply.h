#pragma once

#include "core/common/util/ErrorText.h"
#include "core/http/HttpTransport.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace tolvex {

// How the service answered one call, read from its envelope ("success",
// "message"). The calls whose callers read nothing else give this.
struct ServiceReply {
    enum class Kind {
        noAnswer,    // the request failed: network, HTTP status, JSON, a lost login
        notEnvelope, // an answer that is not a JSON object
        refused,     // an envelope whose "success" is not a literal true
        accepted,
    };

    Kind kind = Kind::noAnswer;
    QString message; // the envelope's "message" text; "" when there is none

    bool answered() const { return kind != Kind::noAnswer; }
    bool isEnvelope() const { return kind == Kind::refused || kind == Kind::accepted; }
    bool accepted() const { return kind == Kind::accepted; }

    static ServiceReply of(const HttpTransport::Answer &answer);
};

// A reply with the payload the call reads from the answer, typed. data is
// set only when the payload reads; dataError says why it did not (for the log).
template <typename T>
struct ServiceResult : ServiceReply {
    std::optional<T> data;
    QString dataError;

    ServiceResult() = default;
    explicit ServiceResult(ServiceReply reply) : ServiceReply(std::move(reply)) {}

    // Runs read (giving std::optional<T> or T) and keeps what it gives; a
    // throw leaves data empty with its text in dataError.
    template <typename Read>
    void readWith(Read &&read) {
        try {
            data = read();
        } catch (...) {
            data.reset();
            dataError = currentErrorText();
        }
    }
};

// The answer's "data" member; null when it has none or is not an envelope.
const Json &answerData(const HttpTransport::Answer &answer);

// data read as a list of T (T::fromJson on each element, in order); nothing
// when it is not a list; an element that does not read throws.
template <typename T>
std::optional<std::vector<T>> listOf(const Json &data) {
    if (!data.is_array()) {
        return std::nullopt;
    }
    std::vector<T> out;
    out.reserve(data.size());
    for (const Json &element : data) {
        out.push_back(T::fromJson(element));
    }
    return out;
}

} // namespace tolvex
