#pragma once

#include "core/http/HttpService.h"

namespace tolvex {

class ConfigApi {
public:
    // GET /versions/<n>: data holds versNum (build number) and downUrl.
    static QCoro::Task<HttpService::Answer> getNewVersion(int n);
};

} // namespace tolvex
