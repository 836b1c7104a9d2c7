#pragma once

#include "core/http/HttpService.h"
#include "core/http/ServiceReply.h"

#include <cstdint>

namespace tolvex {

// The newest build the service offers.
struct NewVersion {
    std::int64_t versNum = 0; // build number
    QString downUrl;          // the installer; "" when absent or not a text
    QString note;             // "" when absent or not a text

    bool operator==(const NewVersion &) const = default;
};

class ConfigApi {
public:
    // GET /versions/<n>: data is read when the answer is accepted and its
    // "data" is an object with an integer "versNum".
    static QCoro::Task<ServiceResult<NewVersion>> getNewVersion(int n);
};

} // namespace tolvex
