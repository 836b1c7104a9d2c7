#pragma once

#include <QString>

#include <cstdint>

namespace tolvex {

// A byte count in the transfer panel's whole kilobytes: anything below 1025
// reads as 1, the rest rounds halves away from zero.
std::int64_t transferKb(std::int64_t bytes);
// "<done>kb/<total>kb" of a transfer row.
QString transferSizeText(std::int64_t transferred, std::int64_t fileSize);

} // namespace tolvex
