#pragma once

#include "support/Windows.h"

#include "support/StoreFixture.h"

#include "core/logic/pages/hosts/AddLogic.h"
#include "core/logic/pages/hosts/HostsLogic.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "view/desktop/hosts/HostsWiring.h"

#include <QApplication>
#include <QPointer>
#include <QMap>
#include <QWidget>

namespace tolvex::test {

// The stores over a temporary data folder, with the session opener and the
// ping facility replaced: opened hosts are recorded, pings answer from a table
// (an address missing from it gets no reply).
class HostsFixture : public StoreFixture {
protected:
    void SetUp() override {
        openTerm = [this](std::shared_ptr<HostModel> host) { opened << host->id; };
        StoreFixture::SetUp();
    }
    void TearDown() override {
        deleteTopLevelWindows();
        StoreFixture::TearDown();
    }
    void registerControllers() override {
        HostsLogic::Dependencies fakes;
        fakes.createTerm = [this](std::shared_ptr<HostModel> host) { openTerm(std::move(host)); };
        fakes.pinger = [this](QString address) -> QCoro::Task<int> {
            pinged << address;
            co_return pingTable.value(address, -1);
        };
        ScopeGuard runLong(Registry::kNoScope);
        Registry::put<HostsLogic>(std::move(fakes));
    }

    std::shared_ptr<HostModel> stored(const QString &id) { return find<HostServiceLogic>()->getHostById(id); }
    void addHost(std::shared_ptr<HostModel> h) { runTask(find<HostServiceLogic>()->addHost(std::move(h))); }
    QStringList toastTexts() const {
        QStringList out;
        for (const auto &t : toasts) {
            out << t.title + "/" + t.text;
        }
        return out;
    }

    QStringList opened;
    QStringList pinged;
    QMap<QString, int> pingTable;
    // What opening a session does; records the host by default.
    HostsLogic::CreateTerm openTerm;
};

} // namespace tolvex::test
