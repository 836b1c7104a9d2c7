#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace tolvex {

// The parameter records of a command text, one per placeholder "{[$" name "]}"
// in text order: {"index": {"start", "end"}, "content", "paramName"}, offsets in
// UTF-16 code units, end exclusive. The name is the shortest run followed by
// "]}" and never holds LF, CR, U+2028 or U+2029, so a placeholder stays on one line.
nlohmann::ordered_json extractSpecialParams(const QString &text);

} // namespace tolvex
