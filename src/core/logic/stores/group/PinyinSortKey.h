#pragma once

#include <QString>

namespace tolvex {

// A text's sort key by pinyin: every Chinese character becomes its syllable
// without tone (ü written v, traditional read as simplified, no separator),
// phrases in the pinyin library's phrase table take the phrase's reading
// (银行 yinhang), characters without a reading are dropped, everything else
// stays; the whole key is lower-cased. Compare keys code unit by code unit.
QString pinyinSortKey(const QString &text);

} // namespace tolvex
