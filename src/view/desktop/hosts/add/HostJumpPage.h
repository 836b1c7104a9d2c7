#pragma once

#include "core/common/reactive/Observable.h"
#include "core/logic/pages/hosts/HostsLogic.h"
#include "core/model/HostModel.h"

#include <QColor>
#include <QMap>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;

namespace tolvex {

class AddLogic;
class HostServiceLogic;

// The tab "跳板机": a host picker on the left, the jump chain (draggable,
// first connected first) and the target host on the right, each with its
// measured latency.
class HostJumpPage : public QWidget {
    Q_OBJECT
public:
    explicit HostJumpPage(QWidget *parent = nullptr);

    QLineEdit *searchField() const { return _search; }
    QListWidget *picker() const { return _picker; }
    QListWidget *chain() const { return _chain; }
    QLabel *countLabel() const { return _count; }
    QWidget *targetItem() const { return _target; }

    // Tapping a picker entry: appends the host unless it is already chained.
    void pick(const QString &hostId);
    // A drop of the item at shown position from before shown position to.
    void moveChainItem(int from, int to);
    // The close button of the item at shown position p.
    void removeChainItem(int p);

    static QString countText(int n);
    // The latency line for a host without id (nullopt id), without result, or with one.
    static std::pair<QString, QColor> latencyLine(bool hasId, std::optional<int> result);

private:
    void _onSearchChanged(const QString &text);
    void _rebuildPicker();
    void _rebuildChain();
    QWidget *_buildChainItem(const std::shared_ptr<HostModel> &host, bool target, int position);
    void _loadPing(const std::shared_ptr<HostModel> &host);

    AddLogic *_logic;
    HostServiceLogic *_hosts;
    HostsLogic::Pinger _pinger;
    QLineEdit *_search = nullptr;
    QListWidget *_picker = nullptr;
    QListWidget *_chain = nullptr;
    QLabel *_count = nullptr;
    QWidget *_targetBox = nullptr;
    QWidget *_target = nullptr;
    RxList<std::shared_ptr<HostModel>> _pickerHosts;
    QMap<QString, int> _latency;
    bool _rebuildQueued = false;
};

} // namespace tolvex
