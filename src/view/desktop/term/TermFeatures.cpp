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
        {Messages::tr(QStringLiteral("终端AI翻译")),
         Messages::tr(QStringLiteral("AI加持，快人一倍。(需在设置中开启快捷提示)")),
         QStringLiteral(":/static/img/new_features/auto_term.svg")},
        {Messages::tr(QStringLiteral("监控优化")), Messages::tr(QStringLiteral("支持查看进程详细信息")),
         QStringLiteral(":/static/img/new_features/sc.svg")},
        {Messages::tr(QStringLiteral("SFTP文件夹上传")), Messages::tr(QStringLiteral("支持文件夹上传")),
         QStringLiteral(":/static/img/new_features/upload_folder.svg")},
    };
}

} // namespace tolvex
