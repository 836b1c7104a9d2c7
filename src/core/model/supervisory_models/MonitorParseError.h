#pragma once

#include "core/model/Json.h"
#include "core/model/RecordFormatError.h"

#include <stdexcept>

namespace tolvex {

// A probe's report that does not read.
class MonitorParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs read, whose JsonFields refusals become MonitorParseError.
template <class Read>
auto readReport(Read &&read) {
    try {
        return read();
    } catch (const RecordFormatError &e) {
        throw MonitorParseError(e.what());
    }
}

} // namespace tolvex
