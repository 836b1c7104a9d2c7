#include "core/logic/pages/command/CommandParams.h"

namespace tolvex {

namespace {

bool endsLine(QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); }

QString textOf(const nlohmann::ordered_json &record, const char *key) {
    if (!record.is_object()) {
        return {};
    }
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

nlohmann::ordered_json extractSpecialParams(const QString &text) {
    static const QString open = QStringLiteral("{[$");
    auto records = nlohmann::ordered_json::array();
    const qsizetype n = text.size();
    qsizetype from = 0;
    while (from < n) {
        const qsizetype start = text.indexOf(open, from);
        if (start < 0) {
            break;
        }
        qsizetype close = -1;
        for (qsizetype i = start + open.size(); i + 1 < n && !endsLine(text[i]); ++i) {
            if (text[i] == u']' && text[i + 1] == u'}') {
                close = i;
                break;
            }
        }
        if (close < 0) {
            // No "]}" on this line: the next "{[$" may still close.
            from = start + 1;
            continue;
        }
        const qsizetype end = close + 2;
        nlohmann::ordered_json record;
        record["index"] = {{"start", start}, {"end", end}};
        record["content"] = text.mid(start, end - start).toStdString();
        record["paramName"] = text.mid(start + open.size(), close - start - open.size()).toStdString();
        records.push_back(std::move(record));
        from = end;
    }
    return records;
}

QString substituteParams(const QString &code, const nlohmann::ordered_json &params, const QStringList &values) {
    QString out = code;
    if (!params.is_array()) {
        return out;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        const QString content = textOf(params[i], "content");
        if (content.isEmpty()) {
            continue;
        }
        out.replace(content, i < std::size_t(values.size()) ? values[qsizetype(i)] : QString());
    }
    return out;
}

QStringList paramNames(const nlohmann::ordered_json &params) {
    QStringList names;
    if (params.is_array()) {
        for (const auto &record : params) {
            names << textOf(record, "paramName");
        }
    }
    return names;
}

} // namespace tolvex
