#include "core/logic/stores/config/ConfigState.h"

#include "core/storage/Box.h"

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <set>

namespace tolvex {

namespace {

std::shared_ptr<ConfigItem> item(const char *name, const char *group, const char *tips, const char *type,
                                 ConfigValue value, std::optional<std::vector<ConfigOption>> options = std::nullopt) {
    auto c = std::make_shared<ConfigItem>();
    c->name = QString::fromUtf8(name);
    c->group = QString::fromUtf8(group);
    c->tips = QString::fromUtf8(tips);
    c->type = QString::fromUtf8(type);
    c->value = std::move(value);
    c->options = std::move(options);
    return c;
}

ConfigOption option(std::int64_t id, const char *name) {
    return ConfigOption(id, QString::fromUtf8(name), QString::fromUtf8(name));
}

ConfigValue text(const char *s) { return QString::fromUtf8(s); }
ConfigValue number(std::int64_t n) { return n; }

// False for a value of another kind than the type asks for. No value at all
// (a sealed secret that cannot be opened here) fits: resetting it would
// overwrite what another key may still open.
bool fitsType(const ConfigItem &c) {
    if (std::holds_alternative<std::monostate>(c.value)) {
        return true;
    }
    if (c.type == QLatin1String("switch")) {
        return std::holds_alternative<bool>(c.value);
    }
    if (c.type == QLatin1String("number") || c.type == QLatin1String("option")) {
        return std::holds_alternative<std::int64_t>(c.value);
    }
    if (c.type == QLatin1String("text")) {
        return std::holds_alternative<QString>(c.value);
    }
    return true;
}

// The stored value is a default an earlier release wrote, not the user's.
bool holdsEarlierDefault(const ConfigItem &stored, const ConfigItem &current,
                         const ConfigState::EarlierDefaults &earlierDefaults) {
    const auto earlier = earlierDefaults.find(current.name);
    const auto *value = std::get_if<QString>(&stored.value);
    if (!value || earlier == earlierDefaults.end() || stored.value == current.value) {
        return false;
    }
    return std::any_of(earlier->second.begin(), earlier->second.end(),
                       [&](const QString &e) { return e.trimmed() == value->trimmed(); });
}

} // namespace

ConfigState::EarlierDefaults ConfigState::builtInEarlierDefaults() {
    return {
        {QStringLiteral("update_public_key"), {}},
        {QStringLiteral("site_url"), {}},
        {QStringLiteral("qrcode_fallback_url"), {}},
    };
}

ConfigState::ConfigState(EarlierDefaults earlierDefaults) : _earlierDefaults(std::move(earlierDefaults)) {}

QString ConfigState::getDownLoadPath() {
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty()) {
        // No downloads folder on this machine: fall back to the home folder's.
        downloads = QDir(QDir::homePath()).filePath(QStringLiteral("Downloads"));
    }
    return QDir::toNativeSeparators(QDir(downloads).filePath(QStringLiteral("TolvexDownload")));
}

std::vector<std::shared_ptr<ConfigItem>> ConfigState::getDefaultConfigs() {
    return {
        item("shortcuts", "杂项", "快捷键映射配置", "text", text("")),
        item("is_first_run", "杂项", "是否初次启动", "switch", true),
        item("is_import_old_data", "杂项", "是否已经导入旧数据", "switch", false),
        item("syn_pwd", "杂项", "云同步密码", "text", text("")),
        item("right_click_func", "终端", "终端右键点击事件", "option", number(2),
             std::vector<ConfigOption>{option(1, "粘贴"), option(2, "打开右键菜单")}),
        item("sync_time", "终端", "云同步自动同步时机", "option", number(1),
             std::vector<ConfigOption>{option(1, "软件关闭前"), option(2, "发生修改时"), option(3, "不自动同步")}),
        item("term_font_size", "终端", "终端默认字体大小(px)", "number", number(16)),
        item("select_copy", "终端", "终端选中文本自动复制", "switch", true),
        item("sftp_auto_follow", "终端", "SFTP自动跟随终端CD跳转目录", "switch", true),
        item("term_command_tips", "终端", "快捷命令输入提示", "switch", false),
        item("open_sync", "杂项", "是否开启云同步", "switch", false),
        item("background_image", "杂项", "背景图片", "text", text("")),
        item("background_opa", "杂项", "背景透明度", "number", number(0)),
        item("term_theme", "杂项", "终端主题", "text", text("")),
        item("term_auto_close_menu", "终端", "打开终端时自动关闭左侧菜单", "switch", false),
        item("term_auto_open_panel", "终端", "打开终端时自动打开右侧监控面板", "switch", true),
        item("term_auto_start_log", "终端", "打开终端时自动启动会话录制", "switch", false),
        item("font_family_term", "终端", "终端字体", "text", text("默认")),
        item("font_family", "通用", "系统字体", "text", text("默认")),
        item("sftp_download_path", "通用", "Sftp文件默认下载路径", "text", getDownLoadPath()),
        item("update_public_key", "杂项", "安装包签名公钥", "text", text(kUpdatePublicKey)),
        item("site_url", "杂项", "官网地址", "text", text(kSiteUrl)),
        item("qrcode_fallback_url", "杂项", "二维码占位图地址", "text", text(kQrCodeFallbackUrl)),
    };
}

bool ConfigState::areOptionsEqual(const std::vector<ConfigOption> &stored, const std::vector<ConfigOption> &defaults) {
    return stored == defaults;
}

QCoro::Task<> ConfigState::fetchConfigs(Box *box) {
    const auto defaults = getDefaultConfigs();
    std::vector<std::pair<BoxKey, BoxValue>> writes;
    std::set<QString> known;
    for (const auto &d : defaults) {
        known.insert(d->name);
        auto s = box->getRecord<ConfigItem>(d->name);
        if (!s) {
            writes.emplace_back(d->name, d);
            continue;
        }
        bool changed = false;
        if (s->tips != d->tips) {
            s->tips = d->tips;
            changed = true;
        }
        if (s->type != d->type) {
            s->type = d->type;
            s->value = d->value;
            changed = true;
        } else if (!fitsType(*s) || holdsEarlierDefault(*s, *d, _earlierDefaults)) {
            s->value = d->value;
            changed = true;
        }
        if (d->options) {
            if (!s->options || !areOptionsEqual(*s->options, *d->options)) {
                s->options = d->options;
                s->value = d->value;
            }
            changed = true; // option settings are written back at every merge
        }
        if (changed) {
            writes.emplace_back(d->name, s);
        }
    }
    // The stores may be torn down while a write is pending (a restart, the end of a test).
    QPointer<ConfigState> self(this);
    QPointer<Box> held(box);
    if (!writes.empty()) {
        co_await box->putAll(std::move(writes));
        if (!self || !held) {
            co_return;
        }
    }
    configs.assign(box->records<ConfigItem>());

    std::vector<BoxKey> unknown;
    QStringList names;
    for (const BoxKey &key : box->keys()) {
        if (!known.count(key.toString())) {
            unknown.push_back(key);
            names << key.toString();
        }
    }
    if (!unknown.empty()) {
        co_await box->deleteAll(std::move(unknown));
        if (!self || !held) {
            co_return;
        }
        qWarning().noquote() << "settings no longer known, deleted:" << names.join(QStringLiteral(", "));
        configs.assign(box->records<ConfigItem>());
    }
}

} // namespace tolvex
