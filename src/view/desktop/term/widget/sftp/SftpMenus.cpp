#include "view/desktop/term/widget/sftp/SftpMenus.h"

#include <QMenu>

namespace tolvex {

QStringList SftpMenus::itemEntries(const FileItem &item) {
    QStringList entries = item.isFolder()
                              ? QStringList{QStringLiteral("进入")}
                              : QStringList{QStringLiteral("打开/编辑(使用系统默认)"), QStringLiteral("使用内部编辑")};
    entries << QStringLiteral("新建文件夹") << QStringLiteral("重命名") << QStringLiteral("下载")
            << QStringLiteral("在当前目录上传") << QStringLiteral("在当前目录上传文件夹")
            << QStringLiteral("复制文件路径") << QStringLiteral("修改权限") << QStringLiteral("删除");
    return entries;
}

QStringList SftpMenus::blankEntries() {
    return {QStringLiteral("新建文件夹"), QStringLiteral("在当前目录上传"), QStringLiteral("在当前目录上传文件夹"),
            QStringLiteral("复制文件路径")};
}

QMenu *SftpMenus::popup(QWidget *anchor, const QPoint &pos, const QStringList &entries,
                        std::function<void(const QString &)> onChosen) {
    auto *menu = new QMenu(anchor);
    menu->setObjectName(QStringLiteral("sftpMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 24px 0 16px; }"));
    for (const QString &e : entries) {
        menu->addAction(e, menu, [onChosen, e] { onChosen(e); });
    }
    menu->popup(anchor->mapToGlobal(pos));
    return menu;
}

} // namespace tolvex
