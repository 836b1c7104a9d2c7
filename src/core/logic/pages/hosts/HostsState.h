#pragma once

#include "core/common/reactive/Observable.h"
#include "core/model/SynV2.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace tolvex {

// The hosts page's state; one for the whole run, owned by HostsLogic.
class HostsState {
public:
    // A host is ticked exactly while its id is a key; the flag is not read.
    RxMap<QString, bool> selectedHostIds;
    Rx<QString> groupFilter{QStringLiteral("all")};
    // The search field's text, kept while the page is away.
    Rx<QString> searchText;
    Rx<QString> keyword;
    // Address → reply time in ms, -1 without reply.
    RxMap<QString, int> pingResults;
    Rx<bool> hideAddress{false};
    Rx<bool> autoSyncOn{false};
    // The user's cloud backups as the service lists them.
    RxList<SynV2> cloudRecords;

    // Ticking keeps the order, which batch connect follows (the map is sorted).
    void tick(const QString &id, bool on) {
        if (on) {
            if (!_tickOrder.contains(id)) {
                _tickOrder << id;
            }
            selectedHostIds.set(id, true);
        } else {
            _tickOrder.removeAll(id);
            selectedHostIds.remove(id);
        }
    }
    // The ticked ids, first ticked first.
    QStringList tickedInOrder() const {
        QStringList out;
        for (const auto &id : _tickOrder) {
            if (selectedHostIds.contains(id)) {
                out << id;
            }
        }
        for (const auto &[id, flag] : selectedHostIds.items()) {
            if (!out.contains(id)) {
                out << id; // set straight on the map
            }
        }
        return out;
    }
    void clearTicks() {
        _tickOrder.clear();
        selectedHostIds.clear();
    }

private:
    QStringList _tickOrder;
};

} // namespace tolvex
