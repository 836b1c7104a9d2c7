#pragma once

#include "support/Windows.h"

#include "support/StoreFixture.h"

#include "core/logic/pages/hosts/HostsLogic.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "session/termpage/TermLogic.h"
#include "support/SshdFixture.h"
#include "view/desktop/term/TermWiring.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace tolvex::test {

// The stores over a temporary folder with the terminal page wired in. Hosts
// fail fast: SSH hosts point at a closed local port, serial hosts name no port.
class TermFixture : public StoreFixture {
protected:
    void SetUp() override {
        showOverlay = termDependencies().showShortcutOverlay;
        StoreFixture::SetUp();
        appWide<MenuLogic>();
        appWide<IndexLogic>();
        // The controller's start (font, then the shortcuts stored as defaults) runs to its end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return termLogic()->state.shortcuts.size() == std::size_t(11); }, 30000));
        settle();
    }
    void TearDown() override {
        // Settings writes started by edits finish before the stores go.
        QTest::qWait(50);
        settle();
        deleteTopLevelWindows();
        StoreFixture::TearDown();
    }

    void registerControllers() override {
        TermLogic::Dependencies d;
        d.showShortcutOverlay = [this](TermLogic &l) { showOverlay(l); };
        d.showNewFeatures = termDependencies({[this] { return featuresShown; }, [] {}}).showNewFeatures;
        ScopeGuard runLong(Registry::kNoScope);
        Registry::put<TermLogic>(std::move(d));
    }

    // The version whose new features read as presented; none: the session view shows them.
    std::optional<QString> featuresShown;

    std::shared_ptr<HostModel> addSsh(const QString &id, const QString &name) {
        auto h = makeHost(id, name, QStringLiteral("127.0.0.1"));
        h->port = SshdFixture::freePort();
        runTask(find<HostServiceLogic>()->addHost(h));
        return find<HostServiceLogic>()->getHostById(id);
    }
    std::shared_ptr<HostModel> addSerial(const QString &id, const QString &name) {
        auto h = makeHost(id, name, QStringLiteral("COM9"));
        h->hostType = HostModel::Serial;
        runTask(find<HostServiceLogic>()->addHost(h));
        return find<HostServiceLogic>()->getHostById(id);
    }
    TermLogic *logic() { return termLogic(); }
    TermState &st() { return termLogic()->state; }
    IndexState &index() { return find<IndexLogic>()->state; }

    // What the page's controller runs to show the shortcut overlay: the
    // application's overlay unless a test counts the calls.
    std::function<void(TermLogic &)> showOverlay;
};

} // namespace tolvex::test
