/*
 * Gives terminal view tests a ready environment: stores over temporary data, a registered
 * TermLogic, and sessions whose output is caught in a string and not sent over a connection. A
 * test adds sessions with addSession, shows a view with showView, sends it keys with press or
 * type, and then compares `sent` and the state. Much of the work is asynchronous, so the input
 * helpers let the event loop run before they return. Views must go before sessions, and sessions
 * before the stores, which is the order TearDown keeps.
 */
#pragma once

#include "support/StoreFixture.h"

#include "core/logic/pages/ai/AiLogic.h"
#include "core/logic/pages/command_hint/ShortcutCommands.h"
#include "core/logic/pages/command_hint/ShortcutSearchService.h"
#include "emulator/core/Terminal.h"
#include "emulator/core/TerminalController.h"
#include "session/termpage/TermLogic.h"
#include "view/desktop/term/TermWidget.h"

#include <QApplication>
#include <QPointer>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>

namespace tolvex::test {

// The stores over a temporary data folder, the terminal page's controller and
// sessions made by hand (no connection), shown in a session view.
class TermViewFixture : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // The search index is a singleton and is filled once per process, so usage counts that a
        // test raises are still there for the next one.
        static const bool indexed = [] {
            ShortcutSearchService::instance().init(ShortcutCommands::defaultShortcutCommands());
            return true;
        }();
        (void)indexed;
        logic = Registry::put<TermLogic>();
    }
    void TearDown() override {
        // A menu or dialog is a top-level child of another top level: it may go first.
        QList<QPointer<QWidget>> windows;
        for (auto *w : QApplication::topLevelWidgets()) {
            windows << w;
        }
        for (const auto &w : windows) {
            delete w.data();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Sessions go only after the views that show them, and before the base class takes the
        // stores down.
        sessions.clear();
        StoreFixture::TearDown();
    }

public:
    // Public because some tests call it through a TermWidgetTest reference, where a protected
    // member could not be reached.
    void setSetting(const QString &name, ConfigValue value) {
        runTask(find<ConfigServiceLogic>()->updateConfig(name, std::move(value)));
    }

protected:
    ConfigValue setting(const QString &name) {
        auto item = runTask(find<ConfigServiceLogic>()->loadConfig(name));
        // A name with no stored item yields a default ConfigValue.
        return item ? item->value : ConfigValue{};
    }

    // A session in a pane, current there, whose output is collected in `sent`.
    std::shared_ptr<TermModel> addSession(PaneIndex pane = PaneIndex::Main, int hostType = HostModel::Ssh,
                                          const QString &hostId = "h1") {
        auto host = makeHost(hostId);
        host->hostType = hostType;
        // A reconnect started by a test is refused at once.
        host->ipAddress = "127.0.0.1";
        host->port = 1;
        auto terminal = std::make_shared<emu::Terminal>(1000);
        auto controller = std::make_shared<emu::TerminalController>();
        const QString key = TermLogic::makeTermKey(*host);
        auto s = std::make_shared<TermModel>(terminal, host, key, controller);
        // Every session appends to the same string, so a test with several sessions cannot tell
        // from `sent` which one wrote.
        terminal->onOutput = [this](const std::u32string &text) { sent += QString::fromStdU32String(text); };
        // Keeps the model alive after a test removes it from the page's state.
        sessions.push_back(s);
        TermState &state = logic->state;
        (pane == PaneIndex::Split ? state.splitTerms : state.terms).set(key, s);
        (pane == PaneIndex::Split ? state.currentSplitKey : state.currentKey).set(key);
        return s;
    }

    // A shown view of a pane.
    TermWidget *showView(PaneIndex pane = PaneIndex::Main, QSize size = QSize(900, 600)) {
        // The caller may delete the view; otherwise TearDown does, as it is a top-level widget.
        auto *w = new TermWidget(pane);
        w->resize(size);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        settle();
        return w;
    }

    // Runs a fixed number of event loop passes and waits for no condition, so it also serves
    // checks that nothing happens.
    void settle(int turns = 10) {
        for (int i = 0; i < turns; ++i) {
            QCoreApplication::processEvents();
        }
    }

    void press(TermWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Keys go to the inner terminal view, which is where a user's key presses arrive.
        QTest::keyClick(w->terminalView(), Qt::Key(key), mods);
        settle();
    }
    void type(TermWidget *w, const QString &text) {
        QTest::keyClicks(w->terminalView(), text);
        settle();
    }

    QStringList hintCommands(TermWidget *w) const {
        QStringList out;
        for (const auto &h : w->hints.items()) {
            out << h->command;
        }
        return out;
    }

    TermLogic *logic = nullptr;
    QString sent;
    std::vector<std::shared_ptr<TermModel>> sessions;
};

} // namespace tolvex::test
