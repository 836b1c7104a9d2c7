#pragma once

#include "core/logic/stores/RecordStore.h"
#include "core/logic/stores/host/HostState.h"
#include "core/model/HostModel.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace tolvex {

// The host store: box "hosts", keyed by id.
class HostServiceLogic : public Controller, public RecordStore<HostModel> {
public:
    static constexpr const char *kBoxName = "hosts";

    HostServiceLogic();

    HostState *state = nullptr;

    void onInit() override;

    // First host in the list with that id (immediate).
    std::shared_ptr<HostModel> getHostById(const QString &id) const { return getById(id); }
    // Stores the host under its id, reloads, starts the automatic upload.
    QCoro::Task<> addHost(std::shared_ptr<HostModel> host) { return add(std::move(host)); }
    // Raises the version over the stored one, stores, reloads; no upload.
    QCoro::Task<> updateHost(std::shared_ptr<HostModel> host) { return update(std::move(host)); }
    QCoro::Task<> deleteHost(QString id) { return remove(std::move(id)); }
    // Hosts of the group (all when empty) whose name, address or remark holds
    // the keyword (all when empty), ascending by order; read from the box,
    // the list on screen is not changed. Empty while the box is not open.
    std::vector<std::shared_ptr<HostModel>> fetchHostByGroupIdAndKeyword(const QString &groupId,
                                                                         const QString &keyword) const;
};

} // namespace tolvex
