// The status bar on a session page: what each button and readout does, with
// the session's fields set by hand and the side windows behind a seam.
#include "../TermFixture.h"
#include "support/ManualAnimationClock.h"

#include "core/common/util/Task.h"
#include "core/logic/pages/ai/AiLogic.h"
#include "core/logic/stores/forward/ForwardServiceLogic.h"
#include "session/term/TermModel.h"
#include "view/common/widget/BlurPanelDialog.h"
#include "view/common/widget/BreathingIcon.h"
#include "view/desktop/setting/HighlightSettingsPage.h"
#include "view/desktop/term/TermPage.h"
#include "view/desktop/term/side/AllCodeSend.h"
#include "view/desktop/term/status/StatusBarItem.h"
#include "view/desktop/term/status/StatusChoiceList.h"
#include "view/desktop/term/status/SupervisoryControl.h"
#include "view/desktop/term/tunnel/TunnelWidget.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <memory>

namespace tolvex::test {
namespace {

constexpr int kWaitMs = 30000;

class SupervisoryControlTest : public TermFixture {
protected:
    void SetUp() override {
        TermFixture::SetUp();
        TermPage::Dependencies fakes;
        fakes.statusOpeners.editor = [this](const QString &path, QWidget *) { opened.push_back("editor " + path); };
        fakes.statusOpeners.recordings = [this](QWidget *) { opened.push_back("recordings"); };
        fakes.statusOpeners.defaultProgram = [this](const QString &path) { opened.push_back("default " + path); };
        host = addSsh("a", "alpha");
        page = new TermPage(std::move(fakes));
        page->resize(1400, 800);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
        session = logic()->createTerm(host, PaneIndex::Main);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar() != nullptr; }, kWaitMs));
    }
    void TearDown() override {
        for (const auto &key : std::vector<QString>(st().terms.keys())) {
            logic()->closeTerm(key);
        }
        st().watchList.clear();
        session.reset();
        logic()->panelTransitionMs = TermLogic::kPanelTransitionMs;
        TermFixture::TearDown();
    }

    SupervisoryControl *bar() const { return qobject_cast<SupervisoryControl *>(page->statusBar()); }
    static void tap(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // The in-window dialog open over the page, if any.
    BlurPanelDialog *openDialog() const {
        for (auto *d : page->window()->findChildren<BlurPanelDialog *>()) {
            if (d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    }
    ::testing::AssertionResult closeDialog() {
        QPointer<BlurPanelDialog> d = openDialog();
        if (!d) {
            return ::testing::AssertionFailure() << "no dialog open";
        }
        d->reject();
        if (!QTest::qWaitFor([&] { return !d || !d->isVisible(); }, kWaitMs)) {
            return ::testing::AssertionFailure() << "the dialog stayed";
        }
        return ::testing::AssertionSuccess();
    }
    static QStringList optionTexts(StatusChoiceList *list) {
        QStringList out;
        for (QPushButton *b : list->buttons()) {
            out << b->text();
        }
        return out;
    }

    std::shared_ptr<HostModel> host;
    TermPage *page = nullptr;
    std::shared_ptr<TermModel> session;
    QStringList opened;
};

TEST_F(SupervisoryControlTest, ReadoutsRebuildWhenTheSessionFieldsChange) {
    auto *b = bar();
    auto text = [b](SupervisoryControl::Readout r) { return b->readout(r)->text(); };
    // Before the first probe.
    EXPECT_EQ(text(SupervisoryControl::Cpu), "CPU: -");
    EXPECT_EQ(text(SupervisoryControl::Memory), "内存: 0% ");
    EXPECT_EQ(text(SupervisoryControl::RootFs), "文件管理: -");
    EXPECT_EQ(text(SupervisoryControl::Upload), "0 B/s");
    EXPECT_EQ(text(SupervisoryControl::Download), "0 B/s");

    CpuGroup cpu;
    cpu.avg.usage = 7;
    session->cpuGroup.set(cpu);
    MemoryModel mem;
    mem.total = 3;
    mem.used = 2;
    session->memory.set(mem);
    FileSystemData disks;
    disks.fsSize = {FileSystemInfo{"/dev/sda1", "ext4", 100, 60, "40%", "/"}};
    session->fileSystemData.set(disks);
    NetworkStatModel net;
    net.networkStat = {NetworkStat{"eth0", 0, 0, {{100, 2048}}}, NetworkStat{"eth1", 0, 0, {{512, 64}}}};
    session->networkStat.set(net);
    EXPECT_EQ(text(SupervisoryControl::Cpu), "CPU: 7.0%");
    EXPECT_EQ(text(SupervisoryControl::Memory), "内存: 66% ");
    EXPECT_EQ(text(SupervisoryControl::RootFs), "文件管理: 40%");
    EXPECT_EQ(text(SupervisoryControl::Upload), "2.00 KB/s");
    EXPECT_EQ(text(SupervisoryControl::Download), "100 B/s");

    session->selectedInterface.set("eth1");
    EXPECT_EQ(text(SupervisoryControl::Upload), "64 B/s");
    EXPECT_EQ(text(SupervisoryControl::Download), "512 B/s");
    // eth1 leaves the report: the first stands in, the choice is kept; it shows again when back.
    session->networkStat.set(NetworkStatModel{{net.networkStat[0]}, std::nullopt});
    EXPECT_EQ(text(SupervisoryControl::Upload), "2.00 KB/s");
    EXPECT_EQ(session->selectedInterface(), "eth1");
    session->networkStat.set(net);
    EXPECT_EQ(text(SupervisoryControl::Upload), "64 B/s");
    // "/" leaves the disk report.
    disks.fsSize[0].mount = "/data";
    session->fileSystemData.set(disks);
    EXPECT_EQ(text(SupervisoryControl::RootFs), "文件管理: -");
}

TEST_F(SupervisoryControlTest, PanelButtonsToggleTheirViewAndSwitchAfterTheTransition) {
    logic()->panelTransitionMs = 20;
    struct Case {
        const char *name;
        std::function<QWidget *(SupervisoryControl *)> item;
        int view;
    };
    const Case cases[] = {
        {"命令", [](SupervisoryControl *b) { return b->button(SupervisoryControl::Commands); }, 2},
        {"CPU", [](SupervisoryControl *b) { return b->readout(SupervisoryControl::Cpu); }, 0},
        {"内存", [](SupervisoryControl *b) { return b->readout(SupervisoryControl::Memory); }, 0},
        {"文件管理", [](SupervisoryControl *b) { return b->readout(SupervisoryControl::RootFs); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int other = c.view == 2 ? 0 : 2;
        // Closed: opens on its view at once.
        st().rightPanelWidth.set(0);
        st().rightPanelView.set(other);
        tap(c.item(bar()));
        EXPECT_EQ(st().rightPanelView(), c.view);
        EXPECT_EQ(st().rightPanelWidth(), st().rightPanelFullWidth());
        // Open on its view: closes.
        tap(c.item(bar()));
        EXPECT_EQ(st().rightPanelWidth(), 0);
        // Open on another view: closes now, opens on its view after the transition.
        st().rightPanelView.set(other);
        st().rightPanelWidth.set(st().rightPanelFullWidth());
        tap(c.item(bar()));
        EXPECT_EQ(st().rightPanelWidth(), 0);
        EXPECT_EQ(st().rightPanelView(), other);
        EXPECT_TRUE(QTest::qWaitFor([&] { return st().rightPanelView() == c.view; }, kWaitMs));
        EXPECT_EQ(st().rightPanelWidth(), st().rightPanelFullWidth());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !st().panelTransitioning(); }, kWaitMs));
    }
}

TEST_F(SupervisoryControlTest, TunnelBreathesWhileTheHostHasRulesAndRecordingWhileRecording) {
    auto *store = find<ForwardServiceLogic>();
    BreathingIcon *tunnel = bar()->button(SupervisoryControl::Tunnel)->icon();
    BreathingIcon *recording = bar()->button(SupervisoryControl::Recording)->icon();
    EXPECT_FALSE(tunnel->isBreathing());
    EXPECT_FALSE(recording->isBreathing());

    auto rule = [](const QString &uuid, const QString &hostId, bool running) {
        auto f = std::make_shared<ForwardModel>();
        f->uuid = uuid;
        f->name = uuid;
        f->hostUUID = hostId;
        f->type = "0";
        f->localIP = "127.0.0.1";
        f->localPort = "3307";
        f->remoteHost = "127.0.0.1";
        f->remotePort = "3306";
        f->isRunning = running;
        return f;
    };
    runTask(store->addForward(rule("other-host", "b", false)));
    EXPECT_FALSE(tunnel->isBreathing()); // another host's rule
    runTask(store->addForward(rule("r1", host->id, false)));
    EXPECT_TRUE(tunnel->isBreathing()); // saved, not running
    runTask(store->addForward(rule("r2", host->id, true)));
    runTask(store->deleteForward("r1"));
    EXPECT_TRUE(tunnel->isBreathing());
    runTask(store->deleteForward("r2"));
    EXPECT_FALSE(tunnel->isBreathing());

    session->isRecording.set(true);
    EXPECT_TRUE(recording->isBreathing());
    EXPECT_FALSE(tunnel->isBreathing());
    session->isRecording.set(false);
    EXPECT_FALSE(recording->isBreathing());
}

TEST_F(SupervisoryControlTest, AssistantAndShortcutButtonsActOnTheirOwners) {
    auto &visible = find<AiLogic>()->state.panelVisible;
    const bool before = visible();
    tap(bar()->button(SupervisoryControl::Assistant));
    EXPECT_EQ(visible(), !before);
    tap(bar()->button(SupervisoryControl::Assistant));
    EXPECT_EQ(visible(), before);

    int overlays = 0;
    showOverlay = [&](TermLogic &) { ++overlays; };
    tap(bar()->button(SupervisoryControl::Shortcuts));
    EXPECT_EQ(overlays, 1);
}

TEST_F(SupervisoryControlTest, WatchedFilesMenuListsTheWatchListAndOpensEachByItsType) {
    auto *editor = bar()->button(SupervisoryControl::Editor);
    EXPECT_EQ(editor->toolTip(), "当前暂无文件在编辑");
    // Empty: a press opens nothing.
    QTest::mousePress(editor, Qt::LeftButton, {}, editor->rect().center());
    QTest::mouseRelease(editor, Qt::LeftButton, {}, editor->rect().center());
    EXPECT_EQ(bar()->watchMenu(), nullptr);

    st().watchList.append(WatchFiles{"/tmp/edit/nginx.conf", "/etc/nginx/nginx.conf", "k", OpenWith::BuiltInEditor});
    st().watchList.append(WatchFiles{"/tmp/edit/report.xlsx", "/srv/report.xlsx", "k", OpenWith::DefaultProgram});
    EXPECT_EQ(editor->toolTip(), "文本编辑器");

    // The menu opens on the press, before any release.
    QTest::mousePress(editor, Qt::LeftButton, {}, editor->rect().center());
    QMenu *menu = bar()->watchMenu();
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (QAction *a : menu->actions()) {
        names << a->text();
    }
    // Neither entry's session ("k") is open: each says it is no longer uploaded.
    EXPECT_EQ(names, QStringList({"nginx.conf（会话已关闭，不再上传）", "report.xlsx（会话已关闭，不再上传）"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, kWaitMs));
    EXPECT_LE(menu->geometry().bottom(), editor->mapToGlobal(editor->rect().center()).y());
    EXPECT_GE(menu->actionGeometry(menu->actions()[0]).height(), 48);
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    EXPECT_EQ(opened, QStringList({"editor /tmp/edit/nginx.conf", "default /tmp/edit/report.xlsx"}));
    QTest::mouseRelease(editor, Qt::LeftButton, {}, editor->rect().center());
}

TEST_F(SupervisoryControlTest, RecordingDialogStartsStopsAndOpensTheViewer) {
    struct Step {
        const char *name;
        QStringList options;
        int choose;
        bool recordingAfter;
        const char *toast; // "" for none
        const char *openedLast;
    };
    const Step steps[] = {
        {"start", {"开始录制", "打开回放工具"}, 0, true, "已开始录制", ""},
        {"stop", {"停止录制", "打开回放工具"}, 0, false, "已停止录制", ""},
        {"viewer", {"开始录制", "打开回放工具"}, 1, false, "", "recordings"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        const std::size_t toastsBefore = toasts.size();
        tap(bar()->button(SupervisoryControl::Recording));
        QPointer<BlurPanelDialog> dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        auto *list = dialog->findChild<StatusChoiceList *>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->findChild<QLabel *>("choiceTitle"), nullptr);
        EXPECT_EQ(optionTexts(list), s.options);
        tap(list->buttons()[static_cast<std::size_t>(s.choose)]);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return session->isRecording() == s.recordingAfter; }, kWaitMs));
        EXPECT_EQ(bar()->button(SupervisoryControl::Recording)->icon()->isBreathing(), s.recordingAfter);
        if (*s.toast) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() > toastsBefore; }, kWaitMs));
            EXPECT_EQ(toasts[toastsBefore].title, QString::fromUtf8(s.toast));
            EXPECT_EQ(toasts[toastsBefore].text, "");
            EXPECT_EQ(toasts[toastsBefore].kind, ToastKind::success);
        } else {
            EXPECT_EQ(toasts.size(), toastsBefore);
        }
        EXPECT_EQ(opened.isEmpty() ? QString() : opened.back(), QString::fromUtf8(s.openedLast));
    }
    // A tap outside closes it without effect.
    tap(bar()->button(SupervisoryControl::Recording));
    ASSERT_TRUE(closeDialog());
    EXPECT_FALSE(session->isRecording());
}

TEST_F(SupervisoryControlTest, InterfacePickerListsTheReportAndSetsTheChoice) {
    NetworkStatModel net;
    net.networkStat = {NetworkStat{"eth0", 0, 0, {{1, 2}}}, NetworkStat{std::nullopt, 0, 0, {}},
                       NetworkStat{"eth1", 0, 0, {{3, 4}}}};
    session->networkStat.set(net);
    tap(bar()->readout(SupervisoryControl::Download));
    QPointer<BlurPanelDialog> dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto *list = dialog->findChild<StatusChoiceList *>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->findChild<QLabel *>("choiceTitle"), nullptr);
    EXPECT_EQ(list->findChild<QLabel *>("choiceTitle")->text(), "选择网卡");
    EXPECT_EQ(optionTexts(list), QStringList({"eth0", "unknown", "eth1"}));
    tap(list->buttons()[2]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, kWaitMs));
    EXPECT_EQ(session->selectedInterface(), "eth1");
    EXPECT_EQ(bar()->readout(SupervisoryControl::Upload)->text(), "4 B/s");

    // Dismissed: no change. An empty report: the title alone.
    tap(bar()->readout(SupervisoryControl::Upload));
    ASSERT_TRUE(closeDialog());
    EXPECT_EQ(session->selectedInterface(), "eth1");
    session->networkStat.set({});
    tap(bar()->networkGroup()->findChildren<StatusBarItem *>().front());
    ASSERT_NE(openDialog(), nullptr);
    list = openDialog()->findChild<StatusChoiceList *>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->buttons().empty());
    EXPECT_NE(list->findChild<QLabel *>("choiceTitle"), nullptr);
    ASSERT_TRUE(closeDialog());
}

TEST_F(SupervisoryControlTest, WindowButtonsOpenTheirDialogs) {
    struct Case {
        SupervisoryControl::Button button;
        std::function<bool(QWidget *)> holds;
        QSize panel;
    };
    const Case cases[] = {
        {SupervisoryControl::BatchSend, [](QWidget *d) { return d->findChild<AllCodeSend *>() != nullptr; },
         QSize(500, 350)},
        {SupervisoryControl::Tunnel, [](QWidget *d) { return d->findChild<TunnelWidget *>() != nullptr; },
         QSize(500, 700)},
        {SupervisoryControl::Highlight, [](QWidget *d) { return d->findChild<HighlightSettingsPage *>() != nullptr; },
         QSize(500, 700)},
    };
    page->resize(1400, 900);
    for (const Case &c : cases) {
        SCOPED_TRACE(bar()->button(c.button)->text().toStdString());
        tap(bar()->button(c.button));
        BlurPanelDialog *d = openDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(c.holds(d));
        EXPECT_EQ(d->panelRect().size(), c.panel);
        ASSERT_TRUE(closeDialog());
    }
}

// At the default window width, beside the side menu, the figures at their
// widest are shown whole; button labels give way first, and come back when
// there is room.
TEST_F(SupervisoryControlTest, TheReadoutsAreNotCutAtTheDefaultWidth) {
    CpuGroup cpu;
    cpu.avg.usage = 100;
    session->cpuGroup.set(cpu);
    MemoryModel mem;
    mem.total = 3;
    mem.used = 3;
    session->memory.set(mem);
    FileSystemData disks;
    disks.fsSize = {FileSystemInfo{"/dev/sda1", "ext4", 100, 100, "100%", "/"}};
    session->fileSystemData.set(disks);
    NetworkStatModel net;
    net.networkStat = {NetworkStat{"eth0", 0, 0, {{1000.0 * 1024 * 1024, 1000.0 * 1024 * 1024}}}};
    session->networkStat.set(net);
    auto wholeAndInside = [&] {
        // The layouts settle in the turns after a resize or a new text.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        for (int r = SupervisoryControl::Cpu; r <= SupervisoryControl::Download; ++r) {
            StatusBarItem *item = bar()->readout(static_cast<SupervisoryControl::Readout>(r));
            QLabel *label = item->label();
            const int right = item->mapTo(bar(), QPoint(item->width(), 0)).x();
            if (label->width() < label->sizeHint().width() || right > bar()->width()) {
                ADD_FAILURE() << item->objectName().toStdString() << " " << label->text().toStdString() << ": "
                              << label->width() << " of " << label->sizeHint().width() << ", right edge " << right
                              << " of " << bar()->width();
                return false;
            }
        }
        return true;
    };
    auto labelsShown = [&] {
        int n = 0;
        for (int i = 0; i <= SupervisoryControl::Recording; ++i) {
            n += bar()->button(static_cast<SupervisoryControl::Button>(i))->label()->isVisible() ? 1 : 0;
        }
        return n;
    };
    page->resize(1300 - 220, 800); // the window's default width less the open side menu
    EXPECT_TRUE(wholeAndInside());
    page->resize(1600, 800);
    EXPECT_TRUE(wholeAndInside());
    EXPECT_EQ(labelsShown(), SupervisoryControl::Recording + 1);
}

// A new figure repaints its own readout and nothing else: the bar is laid
// out again only when a figure needs more room than any before it, and no
// button label is shown and hidden on the way (each flip repaints the bar).
TEST_F(SupervisoryControlTest, ANewFigureRepaintsOnlyItsOwnReadout) {
    page->resize(1300 - 220, 800); // narrow enough that the last button labels are hidden
    auto settle = [] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    };
    CpuGroup cpu;
    cpu.avg.usage = 57.5;
    MemoryModel mem;
    mem.total = 100;
    mem.used = 88;
    NetworkStatModel net;
    net.networkStat = {NetworkStat{"eth0", 0, 0, {{120000, 950000}}}};
    session->cpuGroup.set(cpu);
    session->memory.set(mem);
    session->networkStat.set(net);
    // The page's own start (the right panel sliding open) is over once a
    // while passes without the bar being painted.
    {
        PaintRecorder still(bar());
        QElapsedTimer quiet;
        quiet.start();
        QElapsedTimer limit;
        limit.start();
        while (quiet.elapsed() < 500 && limit.elapsed() < kWaitMs) {
            const int before = still.count();
            settle();
            QTest::qWait(50);
            if (still.count() != before) {
                quiet.restart();
            }
        }
    }
    const QString upload = bar()->readout(SupervisoryControl::Upload)->text();

    struct Change {
        const char *name;
        SupervisoryControl::Readout shows;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"a narrower CPU figure", SupervisoryControl::Cpu,
         [&] {
             cpu.avg.usage = 7;
             session->cpuGroup.set(cpu);
         }},
        {"a narrower memory figure", SupervisoryControl::Memory,
         [&] {
             mem.used = 5;
             session->memory.set(mem);
         }},
        {"a narrower download rate", SupervisoryControl::Download,
         [&] {
             net.networkStat[0].history = {{3, 950000}};
             session->networkStat.set(net);
         }},
    };
    for (const Change &c : changes) {
        std::vector<std::unique_ptr<PaintRecorder>> others;
        for (int i = 0; i <= SupervisoryControl::Recording; ++i) {
            others.push_back(std::make_unique<PaintRecorder>(bar()->button(static_cast<SupervisoryControl::Button>(i))));
        }
        for (int r = SupervisoryControl::Cpu; r <= SupervisoryControl::Download; ++r) {
            if (r != c.shows) {
                others.push_back(std::make_unique<PaintRecorder>(bar()->readout(static_cast<SupervisoryControl::Readout>(r))));
            }
        }
        PaintRecorder shown(bar()->readout(c.shows)->label());
        c.apply();
        settle();
        EXPECT_GT(shown.count(), 0) << c.name;
        int repainted = 0;
        for (const auto &rec : others) {
            repainted += rec->count();
        }
        EXPECT_EQ(repainted, 0) << c.name;
    }
    EXPECT_EQ(bar()->readout(SupervisoryControl::Cpu)->text(), "CPU: 7.0%");
    EXPECT_EQ(bar()->readout(SupervisoryControl::Memory)->text(), "内存: 5% ");
    EXPECT_EQ(bar()->readout(SupervisoryControl::Upload)->text(), upload);
}

TEST_F(SupervisoryControlTest, EveryButtonHasItsLabelAndTooltipInOrder) {
    const std::pair<const char *, const char *> expected[] = {
        {"编辑器", "当前暂无文件在编辑"}, {"批执行", "批量执行"}, {"隧道", "SSH隧道"},
        {"高亮", "自定义高亮"},           {"快捷键", "快捷键"},   {"重连", "重连"},
        {"小T助手", "小T助手"},           {"命令", "快捷命令"},   {"录制", "会话录制"},
    };
    int lastX = -1;
    for (int i = 0; i <= SupervisoryControl::Recording; ++i) {
        auto *item = bar()->button(static_cast<SupervisoryControl::Button>(i));
        EXPECT_EQ(item->text(), QString::fromUtf8(expected[i].first));
        EXPECT_EQ(item->toolTip(), QString::fromUtf8(expected[i].second));
        EXPECT_TRUE(item->isEnabled());
        EXPECT_GT(item->x(), lastX);
        lastX = item->x();
    }
    // The readouts stand right of the buttons, upload before download.
    EXPECT_GT(bar()->readout(SupervisoryControl::Cpu)->mapTo(bar(), QPoint()).x(), lastX);
    EXPECT_LT(bar()->readout(SupervisoryControl::Upload)->mapTo(bar(), QPoint()).x(),
              bar()->readout(SupervisoryControl::Download)->mapTo(bar(), QPoint()).x());
}

} // namespace
} // namespace tolvex::test
