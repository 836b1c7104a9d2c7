/*
 * Stores hosts and mirrors them in state->hosts, refilled from the box after each write. Lookup by
 * id reads the mirror, while the search by group and keyword reads the box itself and leaves the
 * shown list alone.
 */
#include "core/logic/host/HostServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/AutoSyncCloud.h"
#include "core/common/util/Task.h"
#include "core/storage/BoxStoreHelper.h"

#include <algorithm>

namespace tolvex {

HostServiceLogic::HostServiceLogic() : state(Registry::put<HostState>()) {}

void HostServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

QCoro::Task<> HostServiceLogic::load() {
    co_await _openBox();
    _reload();
}

QCoro::Task<Box *> HostServiceLogic::_openBox() {
    if (!_box) {
        _box = co_await BoxStoreHelper::instance().openBox<HostModel>(QString::fromLatin1(kBoxName));
    }
    co_return _box;
}

// Needs _box to be set, so callers await _openBox before they get here.
void HostServiceLogic::_reload() { state->hosts.assign(_box->records<HostModel>()); }

std::shared_ptr<HostModel> HostServiceLogic::getHostById(const QString &id) const {
    for (const auto &h : state->hosts) {
        if (h->id == id) {
            return h;
        }
    }
    return nullptr;
}

QCoro::Task<> HostServiceLogic::addHost(std::shared_ptr<HostModel> host) {
    Box *box = co_await _openBox();
    co_await box->put(host->id, host);
    _reload();
    autoSyncCloud();
}

QCoro::Task<> HostServiceLogic::updateHost(std::shared_ptr<HostModel> host) {
    Box *box = co_await _openBox();
    // The stored record, not a filtered view of it, holds the version to raise.
    if (auto stored = box->getRecord<HostModel>(host->id)) {
        // For example, 3 stored and 1 passed gives 4. A host with no stored record is written with
        // the version it came with.
        host->version = stored->version + 1;
    }
    co_await box->put(host->id, host);
    _reload();
}

QCoro::Task<> HostServiceLogic::deleteHost(QString id) {
    Box *box = co_await _openBox();
    co_await box->deleteKey(id);
    _reload();
}

std::vector<std::shared_ptr<HostModel>> HostServiceLogic::fetchHostByGroupIdAndKeyword(const QString &groupId,
                                                                                      const QString &keyword) const {
    std::vector<std::shared_ptr<HostModel>> out;
    // A search cannot wait for the box to open; it uses one that is already open or returns
    // nothing found.
    Box *box = _box ? _box : BoxStoreHelper::instance().openedBox(QString::fromLatin1(kBoxName));
    if (!box) {
        return out;
    }
    for (auto &h : box->records<HostModel>()) {
        // An empty group id or an empty keyword lifts that condition, so with both empty every
        // stored host is returned.
        const bool inGroup = groupId.isEmpty() || h->groupId == groupId;
        // The test is case-sensitive: "web" finds "web-01" but not "Web-01". A host without a
        // remark can still match by name or address.
        const bool matches = keyword.isEmpty() || h->name.contains(keyword) || h->ipAddress.contains(keyword) ||
                             (h->remark && h->remark->contains(keyword));
        if (inGroup && matches) {
            out.push_back(std::move(h));
        }
    }
    // A missing order counts as 0, so orders 2, none, 1 come out as none, 1, 2. Hosts with equal
    // order keep their box order because the sort is stable.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto &a, const auto &b) { return a->order.value_or(0) < b->order.value_or(0); });
    return out;
}

} // namespace tolvex
