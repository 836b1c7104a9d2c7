#include "core/i18n/Messages.h"

namespace tolvex {

const QString Messages::kChinese = QStringLiteral("zh_CN");
const QString Messages::kEnglish = QStringLiteral("en_US");

namespace {

const QList<QPair<QString, QString>> &englishPairs() {
    static const QList<QPair<QString, QString>> pairs = {
        {QStringLiteral("确定要退出TolvexPro吗？"), QStringLiteral("Are you sure you want to quit TolvexPro?")},
        {QStringLiteral("确定要关闭这个已连接的会话吗？"), QStringLiteral("Close this connected session?")},
        {QStringLiteral("确定"), QStringLiteral("Yes")},
        {QStringLiteral("取消"), QStringLiteral("Cancel")},
        {QStringLiteral("搜索"), QStringLiteral("Search")},
        {QStringLiteral("主机列表"), QStringLiteral("Hosts")},
        {QStringLiteral("快捷命令"), QStringLiteral("Code Snippets")},
        {QStringLiteral("命令市场"), QStringLiteral("Code Store")},
        {QStringLiteral("笔记"), QStringLiteral("Note")},
        {QStringLiteral("主机"), QStringLiteral("Host")},
        {QStringLiteral("搜索主机"), QStringLiteral("Search Host")},
        {QStringLiteral("设置"), QStringLiteral("Settings")},
        {QStringLiteral("系统字体"), QStringLiteral("System Font")},
        {QStringLiteral("可修改为本机已安装的字体名称,当前字体"),
         QStringLiteral("Can be changed to a font installed on your system. Current font:")},
        {QStringLiteral("自定义高亮"), QStringLiteral("Custom Highlight")},
        {QStringLiteral("用于设置终端的高亮"), QStringLiteral("Used to configure terminal highlight")},
        {QStringLiteral("小伙伴们"), QStringLiteral("Friends")},
        {QStringLiteral("背景设置"), QStringLiteral("Background Settings")},
        {QStringLiteral("选择背景图"), QStringLiteral("Select Background Image")},
        {QStringLiteral("清除背景图"), QStringLiteral("Clear Background Image")},
        {QStringLiteral("背景透明度"), QStringLiteral("Background Opacity")},
        {QStringLiteral("交流群相关"), QStringLiteral("Community Group")},
        {QStringLiteral("软件版本"), QStringLiteral("Software Version")},
        {QStringLiteral("检查更新"), QStringLiteral("Check for Updates")},
        {QStringLiteral("Bug反馈"), QStringLiteral("Bug Report")},
        {QStringLiteral("反馈后可实时跟进进度"),
         QStringLiteral("You can track the progress after submitting a report")},
        {QStringLiteral("开启"), QStringLiteral("Enable")},
        {QStringLiteral("关闭"), QStringLiteral("Disable")},
        {QStringLiteral("可修改为本机已安装字体的名称,当前字体:"),
         QStringLiteral("Can be changed to an installed system font. Current font:")},
        {QStringLiteral("请输入新值"), QStringLiteral("Please enter a new value")},
        {QStringLiteral("快捷键映射配置"), QStringLiteral("Shortcut Key Mapping")},
        {QStringLiteral("终端右键点击事件"), QStringLiteral("Terminal Right-click Action")},
        {QStringLiteral("粘贴"), QStringLiteral("Paste")},
        {QStringLiteral("打开右键菜单"), QStringLiteral("Open Context Menu")},
        {QStringLiteral("云同步自动同步时机"), QStringLiteral("Cloud Sync Timing")},
        {QStringLiteral("软件关闭前"), QStringLiteral("Before Closing the App")},
        {QStringLiteral("发生修改时"), QStringLiteral("On Modification")},
        {QStringLiteral("不自动同步"), QStringLiteral("Do Not Sync Automatically")},
        {QStringLiteral("终端默认字体大小(px)"), QStringLiteral("Default Terminal Font Size (px)")},
        {QStringLiteral("终端选中文本自动复制"), QStringLiteral("Auto-Copy Selected Text in Terminal")},
        {QStringLiteral("SFTP自动跟随终端CD跳转目录"), QStringLiteral("Auto-Follow Terminal CD Path in SFTP")},
        {QStringLiteral("快捷命令输入提示"), QStringLiteral("Command Snippet Suggestions")},
        {QStringLiteral("是否开启云同步"), QStringLiteral("Enable Cloud Sync")},
        {QStringLiteral("背景图片"), QStringLiteral("Background Image")},
        {QStringLiteral("打开终端时自动关闭左侧菜单"), QStringLiteral("Auto-Close Left Menu When Opening Terminal")},
        {QStringLiteral("打开终端时自动打开右侧监控面板"),
         QStringLiteral("Auto-Open Monitor Panel When Opening Terminal")},
        {QStringLiteral("打开终端时自动启动会话录制"), QStringLiteral("Auto-Start Session Recording on Terminal Open")},
        {QStringLiteral("终端字体"), QStringLiteral("Terminal Font")},
        {QStringLiteral("主题模式"), QStringLiteral("Theme Mode")},
        {QStringLiteral("暗色"), QStringLiteral("Dark")},
        {QStringLiteral("亮色"), QStringLiteral("Light")},
        {QStringLiteral("暗色模式"), QStringLiteral("Dark Mode")},
        {QStringLiteral("亮色模式"), QStringLiteral("Light Mode")},
        {QStringLiteral("Sftp文件默认下载路径"), QStringLiteral("Default SFTP Download Path")},
    };
    return pairs;
}

QHash<QString, QString> buildEnglish() {
    QHash<QString, QString> t;
    for (const auto &[k, v] : englishPairs()) {
        t.insert(k, v);
    }
    return t;
}

QHash<QString, QString> buildChinese() {
    QHash<QString, QString> t;
    for (const auto &p : englishPairs()) {
        t.insert(p.first, p.first);
    }
    return t;
}

QString &current() {
    static QString locale = Messages::kChinese;
    return locale;
}

QString &fallback() {
    static QString locale = Messages::kEnglish;
    return locale;
}

} // namespace

const QHash<QString, QString> &Messages::table(const QString &locale) {
    static const QHash<QString, QString> english = buildEnglish();
    static const QHash<QString, QString> chinese = buildChinese();
    static const QHash<QString, QString> none;
    if (locale == kEnglish) {
        return english;
    }
    if (locale == kChinese) {
        return chinese;
    }
    return none;
}

QString Messages::tr(const QString &key) {
    const auto &cur = table(current());
    if (auto it = cur.constFind(key); it != cur.constEnd()) {
        return *it;
    }
    const auto &fb = table(fallback());
    if (auto it = fb.constFind(key); it != fb.constEnd()) {
        return *it;
    }
    return key;
}

QString Messages::currentLocale() { return current(); }
QString Messages::fallbackLocale() { return fallback(); }
void Messages::setLocale(const QString &locale) { current() = locale; }
void Messages::setFallbackLocale(const QString &locale) { fallback() = locale; }
QStringList Messages::supportedLocales() { return {kChinese, kEnglish}; }

} // namespace tolvex
