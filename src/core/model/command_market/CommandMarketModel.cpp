/*
 * Reads a market command from JSON through one JsonFields reader and prints a record as text for
 * diagnostics. The reader is given the record name and the document, so each line of fromJson
 * states only a member and the type it demands. The first member that fails ends the read, and the
 * partly filled record is dropped.
 */
#include "core/model/command_market/CommandMarketModel.h"

#include "core/model/JsonFields.h"

#include <QStringList>

namespace tolvex {

CommandMarketModel CommandMarketModel::fromJson(const Json &json) {
    const JsonFields f("CommandMarketModel", json);
    CommandMarketModel m;
    m.id = f.text("id");
    m.parentId = f.integer("parentId");
    // Once read, an absent userId cannot be told from a sent 0.
    m.userId = f.integerOr("userId", 0);
    m.classId = f.integer("classId");
    m.title = f.textOr("title", QString());
    m.remark = f.textOr("remark", QString());
    m.content = f.text("content");
    m.share = f.integer("share");
    m.score = f.integer("score");
    m.useNum = f.integer("useNum");
    m.likeNum = f.integer("likeNum");
    m.createTime = f.text("createTime");
    m.updateTime = f.text("updateTime");
    m.deleted = f.integer("deleted");
    m.commandClassName = f.text("commandClassName");
    m.myself = f.flag("myself");
    m.use = f.flag("use");
    m.like = f.flag("like");
    m.userName = f.text("userName");
    m.syncCommandId = f.text("syncCommandId");
    return m;
}

// syncCommandId is left out, so two records that differ only there print alike although operator==
// tells them apart.
QString CommandMarketModel::toString() const {
    auto number = [](std::int64_t v) { return QString::number(v); };
    auto flag = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    // The array order is the print order. Turning every value into a QString here lets the loop
    // treat numbers, flags and texts alike.
    const std::pair<const char *, QString> fields[] = {
        {"parentId", number(parentId)},
        {"userId", number(userId)},
        {"classId", number(classId)},
        {"title", title},
        {"remark", remark},
        {"content", content},
        {"share", number(share)},
        {"score", number(score)},
        {"useNum", number(useNum)},
        {"likeNum", number(likeNum)},
        {"createTime", createTime},
        {"updateTime", updateTime},
        {"deleted", number(deleted)},
        {"commandClassName", commandClassName},
        {"myself", flag(myself)},
        {"use", flag(use)},
        {"like", flag(like)},
        {"userName", userName},
    };
    // id stays outside the array because it takes no leading comma: id "a1" and parentId 0 begin
    // "CommandMarketModel{id: a1, parentId: 0".
    QString out = QStringLiteral("CommandMarketModel{id: ") + id;
    for (const auto &[name, value] : fields) {
        out += QStringLiteral(", ") + QLatin1String(name) + QStringLiteral(": ") + value;
    }
    return out + QLatin1Char('}');
}

} // namespace tolvex
