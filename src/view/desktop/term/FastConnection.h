#pragma once

#include "core/common/reactive/Observable.h"
#include "core/model/HostModel.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace tolvex {

class HostServiceLogic;

// The quick-connect list: a search field over the recently connected hosts
// and all the others; a tap opens a session on the host.
class FastConnection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRecent = 10;

    struct Groups {
        std::vector<std::shared_ptr<HostModel>> recent; // newest first
        std::vector<std::shared_ptr<HostModel>> all;    // store order
    };
    // Groups the hosts, then keeps those whose name, address or remark holds
    // the query (trimmed, any letter case).
    static Groups group(const std::vector<std::shared_ptr<HostModel>> &hosts, const QString &query);
    // "IP: <address>｜<yyyy-MM-dd HH:mm>" or "IP: <address>｜无记录".
    static QString subtitle(const HostModel &host);
    static QString title(const HostModel &host);
    static QString avatarText(const HostModel &host);

    explicit FastConnection(QWidget *parent = nullptr);

    Rx<QString> searchText;
    QLineEdit *searchField() const { return _search; }

private:
    void _rebuild();

    HostServiceLogic *_hosts;
    QLineEdit *_search;
    QWidget *_list;
    QVBoxLayout *_listLayout;
};

} // namespace tolvex
