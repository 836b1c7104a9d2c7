#include "view/desktop/term/TermFeatures.h"

#include "core/i18n/Messages.h"

static void initNewFeatureAssets() { Q_INIT_RESOURCE(new_features_assets); }

namespace tolvex {

QList<FeatureItem> termNewFeatures() {
    static const bool ready = [] {
        initNewFeatureAssets();
        return true;
    }();
    (void)ready;
    return {
        {Messages::tr(QStringLiteral("快捷命令提示")),
         Messages::tr(
             QStringLiteral("输入时在光标处列出匹配的命令，方向键选择、回车填入（需在设置中开启快捷命令输入提示）")),
         QStringLiteral(":/static/img/new_features/command_hints.svg")},
        {Messages::tr(QStringLiteral("分屏")),
         Messages::tr(QStringLiteral("在标签上右键选择“分屏到右侧”，两个会话并排显示")),
         QStringLiteral(":/static/img/new_features/split_panes.svg")},
        {Messages::tr(QStringLiteral("主机密钥校验")),
         Messages::tr(QStringLiteral("首次连接或密钥变更时显示指纹，可拒绝、仅本次接受或接受并保存")),
         QStringLiteral(":/static/img/new_features/host_key.svg")},
    };
}

} // namespace tolvex
