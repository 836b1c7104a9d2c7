#include "view/desktop/term/TermNewFeatures.h"

#include "core/i18n/Messages.h"
#include "view/common/widget/NewFeaturesCarousel.h"

namespace tolvex {

void showTermNewFeatures() {
    NewFeaturesCarousel::show({
        {Messages::tr(QStringLiteral("终端AI翻译")),
         Messages::tr(QStringLiteral("AI加持，快人一倍。(需在设置中开启快捷提示)")),
         QStringLiteral("static/img/new_features/auto_term.gif")},
        {Messages::tr(QStringLiteral("监控优化")), Messages::tr(QStringLiteral("支持查看进程详细信息")),
         QStringLiteral("static/img/new_features/sc.png")},
        {Messages::tr(QStringLiteral("SFTP文件夹上传")), Messages::tr(QStringLiteral("支持文件夹上传")),
         QStringLiteral("static/img/new_features/upload_folder.png")},
    });
}

} // namespace tolvex
