#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace tolvex {

// A command's parameter placeholders: "{[$" name "]}", the name the shortest
// run, possibly empty, that "]}" follows. A name never holds LF, CR, U+2028 or
// U+2029, so a placeholder never spans lines. Found left to right without
// overlap; one record per occurrence, keys in this order:
// {"index": {"start", "end"}, "content", "paramName"}, offsets in UTF-16 code
// units of the text, end exclusive.
nlohmann::ordered_json extractSpecialParams(const QString &text);

// The code with every occurrence of each record's "content" replaced, as plain
// text and in record order, by the value at the record's position (a missing
// value counts as empty).
QString substituteParams(const QString &code, const nlohmann::ordered_json &params, const QStringList &values);

// The "paramName" of each record, in order.
QStringList paramNames(const nlohmann::ordered_json &params);

} // namespace tolvex
