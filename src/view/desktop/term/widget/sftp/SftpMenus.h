#pragma once

#include "core/model/sftp/FileItem.h"

#include <QPoint>
#include <QStringList>

#include <functional>

class QMenu;
class QWidget;

namespace tolvex {

// The entries of the listing's two context menus, and the menu that offers them.
class SftpMenus {
public:
    // "进入" for a folder row, the two edit entries for any other, then the
    // entries every row has.
    static QStringList itemEntries(const FileItem &item);
    static QStringList blankEntries();

    // A menu of the entries at a point of the anchor widget (elevation 8,
    // entries 48 high); choosing one calls onChosen with its text, choosing
    // nothing does nothing. The menu deletes itself when it closes.
    static QMenu *popup(QWidget *anchor, const QPoint &pos, const QStringList &entries,
                        std::function<void(const QString &)> onChosen);
};

} // namespace tolvex
