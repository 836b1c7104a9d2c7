#include "core/model/command/CommandPlaceholders.h"

namespace tolvex {

namespace {
bool breaksLine(QChar c) {
    return c == QChar(0x0A) || c == QChar(0x0D) || c == QChar(0x2028) || c == QChar(0x2029);
}
} // namespace

nlohmann::ordered_json extractSpecialParams(const QString &text) {
    static const QString open = QStringLiteral("{[$");
    static const QString close = QStringLiteral("]}");
    auto records = nlohmann::ordered_json::array();
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(open, from);
        if (start < 0) {
            break;
        }
        const qsizetype nameStart = start + open.size();
        qsizetype end = -1;
        for (qsizetype i = nameStart; i + 1 < text.size(); ++i) {
            if (breaksLine(text[i])) {
                break;
            }
            if (text[i] == close[0] && text[i + 1] == close[1]) {
                end = i;
                break;
            }
        }
        if (end < 0) {
            // No match at this opening; a later "{[$" may still close on its line.
            from = start + 1;
            continue;
        }
        const qsizetype matchEnd = end + close.size();
        nlohmann::ordered_json record;
        record["index"] = {{"start", start}, {"end", matchEnd}};
        record["content"] = text.mid(start, matchEnd - start).toStdString();
        record["paramName"] = text.mid(nameStart, end - nameStart).toStdString();
        records.push_back(std::move(record));
        from = matchEnd;
    }
    return records;
}

} // namespace tolvex
