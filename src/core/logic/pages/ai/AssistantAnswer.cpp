#include "core/logic/pages/ai/AssistantAnswer.h"

#include <QRegularExpression>

namespace tolvex {

namespace {

void appendTextForm(const Json &j, QString &out) {
    if (j.is_string()) {
        out += QString::fromStdString(j.get<std::string>());
    } else if (j.is_object()) {
        out += QLatin1Char('{');
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!first) {
                out += QStringLiteral(", ");
            }
            first = false;
            out += QString::fromStdString(it.key()) + QStringLiteral(": ");
            appendTextForm(it.value(), out);
        }
        out += QLatin1Char('}');
    } else if (j.is_array()) {
        out += QLatin1Char('[');
        bool first = true;
        for (const auto &v : j) {
            if (!first) {
                out += QStringLiteral(", ");
            }
            first = false;
            appendTextForm(v, out);
        }
        out += QLatin1Char(']');
    } else {
        out += QString::fromStdString(j.dump());
    }
}

} // namespace

QString AssistantAnswer::textForm(const Json &answer) {
    QString text;
    appendTextForm(answer, text);
    return text;
}

std::optional<AssistantAnswer::Command> AssistantAnswer::proposedCommand(const Json &answer) {
    static const QRegularExpression tagged(QStringLiteral("<结果>\\s*(\\{[\\s\\S]*?\\})\\s*</结果>"));
    const QRegularExpressionMatch m = tagged.match(textForm(answer));
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const Json parsed = Json::parse(m.captured(1).toStdString(), nullptr, false);
    if (!parsed.is_object() || !parsed.contains("command") || !parsed.contains("description") ||
        !parsed["command"].is_string() || !parsed["description"].is_string()) {
        return std::nullopt;
    }
    return Command{QString::fromStdString(parsed["command"].get<std::string>()),
                   QString::fromStdString(parsed["description"].get<std::string>())};
}

} // namespace tolvex
