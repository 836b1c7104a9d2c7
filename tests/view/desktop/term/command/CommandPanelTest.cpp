// The snippet panel, its editor with the group tab, the send dialog and the
// share flow, over the real stores and a local fake service. Sessions are
// terminals whose output is noted by name.
#include "view/desktop/term/TermFixture.h"

#include "core/logic/pages/command/CommandLogic.h"
#include "core/logic/pages/command/CommandParams.h"
#include "core/logic/pages/command_market/CommandMarketLogic.h"
#include "emulator/core/Terminal.h"
#include "session/term/TermModel.h"
#include "view/common/widget/ShellCodeEditor.h"
#include "view/desktop/term/command/AddCommand.h"
#include "view/desktop/term/command/CommandInfo.h"
#include "view/desktop/term/command/CommandPage.h"
#include "view/desktop/term/command/CommandRow.h"
#include "view/desktop/term/command/ParamChips.h"
#include "view/desktop/term/command/UseCommand.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace tolvex::test {
namespace {

constexpr int kCommandWaitMs = 30000;

class CommandPanelTest : public TermFixture {
protected:
    void SetUp() override {
        TermFixture::SetUp();
        window = new QWidget;
        window->setObjectName("testWindow");
        window->resize(1300, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::setActiveWindow(window);
    }
    void TearDown() override {
        auto &st = termLogic()->state;
        st.terms.clear();
        st.splitTerms.clear();
        models.clear();
        TermFixture::TearDown();
    }
    CommandServiceLogic *store() { return find<CommandServiceLogic>(); }
    CommandLogic *logic() { return CommandLogic::instance(); }
    void logIn() { runTask(find<UserServiceLogic>()->addUser(makeUser("u1", "tok-1"))); }

    std::shared_ptr<CommandModel> addCommand(const QString &id, const QString &group, const QString &name,
                                             const QString &code, int share = 0) {
        auto c = makeCommand(id, group);
        c->share = share;
        c->name = name;
        c->code = code;
        c->codeParams = extractSpecialParams(code);
        runTask(store()->addCommand(c));
        runTask(logic()->reloadEnteredGroup());
        return c;
    }
    void addGroup(const QString &id, const QString &name) {
        auto g = std::make_shared<CommandGroupModel>();
        g->id = id;
        g->name = name;
        g->createTime = "2026-01-01 00:00:00";
        runTask(store()->addCommandGroup(g));
    }
    CommandPage *showPanel() {
        auto *page = new CommandPage(window);
        page->resize(350, 700);
        page->show();
        return page;
    }
    template <class T = QWidget>
    QList<T *> visible(QWidget *root, const QString &name) {
        QList<T *> out;
        for (T *w : root->findChildren<T *>(name)) {
            if (w->isVisibleTo(root) && !w->testAttribute(Qt::WA_WState_Hidden)) {
                out << w;
            }
        }
        return out;
    }
    QStringList titles(QWidget *root, const QString &rowName) {
        QStringList out;
        for (auto *row : visible<CommandRow>(root, rowName)) {
            out << row->findChild<QLabel *>("rowTitle")->toolTip();
        }
        return out;
    }
    QList<CommandRow *> commandRows(QWidget *root) { return visible<CommandRow>(root, "commandRow"); }
    QDialog *dialog(const QString &name) {
        for (auto *d : window->findChildren<QDialog *>(name)) {
            if (d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    }
    bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, kCommandWaitMs); }
    // A press then a release with the buttons held as given.
    static void click(QWidget *w, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        const QPointF global = w->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, button, held, Qt::NoModifier,
                          QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, held & ~button, Qt::NoModifier,
                            QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(w, &release);
    }
    // A session whose terminal's output is noted under its name.
    void addSession(TermMap &pane, const QString &name, bool bracketed, bool connected = true) {
        auto m =
            std::make_shared<TermModel>(std::make_shared<emu::Terminal>(1000), makeHost(name, name), name, nullptr);
        if (bracketed) {
            m->terminal->write(U"\x1b[?2004h");
        }
        if (connected) {
            m->terminal->onOutput = [this, name](const std::u32string &text) {
                sent.emplace_back(name, QString::fromStdU32String(text));
            };
        }
        pane.set(name, m);
        models.push_back(m);
    }

    QWidget *window = nullptr;
    std::vector<std::shared_ptr<TermModel>> models;
    std::vector<std::pair<QString, QString>> sent;
};

using Sent = std::vector<std::pair<QString, QString>>;

TEST_F(CommandPanelTest, RootShowsGroupsThenRootCommandsAndAGroupItsOwn) {
    // Box order is id order, not the order of creation.
    addGroup("g-b", "web");
    addGroup("g-a", "db");
    addCommand("c1", "0", "uptime", "uptime");
    addCommand("c2", "g-a", "dump", "pg_dump {[$db]}");
    runTask(logic()->enterGroup("0", ""));
    CommandPage *page = showPanel();
    EXPECT_EQ(titles(page, "groupRow"), (QStringList{"db", "web"}));
    EXPECT_EQ(titles(page, "commandRow"), (QStringList{"uptime"}));
    EXPECT_TRUE(page->backRow()->isHidden());

    click(visible<CommandRow>(page, "groupRow").front(), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return titles(page, "commandRow") == QStringList{"dump"}; }));
    EXPECT_TRUE(titles(page, "groupRow").isEmpty());
    EXPECT_FALSE(page->backRow()->isHidden());
    EXPECT_EQ(page->backRow()->findChild<QLabel *>("rowTitle")->toolTip(), "db");

    // A new panel (the view shown again, another session) is still inside the group.
    delete page;
    page = showPanel();
    EXPECT_EQ(titles(page, "commandRow"), (QStringList{"dump"}));
    EXPECT_FALSE(page->backRow()->isHidden());

    click(page->backRow(), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return titles(page, "commandRow") == QStringList{"uptime"}; }));
    EXPECT_EQ(titles(page, "groupRow"), (QStringList{"db", "web"}));
    EXPECT_TRUE(page->backRow()->isHidden());
}

TEST_F(CommandPanelTest, EmptyStateShowsAtTheRootAndInsideAnEmptyGroup) {
    CommandPage *page = showPanel();
    auto emptyText = [&] {
        const auto labels = visible<QLabel>(page, "emptyText");
        return labels.isEmpty() ? QString() : labels.front()->text();
    };
    EXPECT_EQ(emptyText(), "你还没有添加快捷命令");
    addGroup("g1", "web");
    ASSERT_TRUE(waitFor([&] { return titles(page, "groupRow") == QStringList{"web"}; }));
    EXPECT_EQ(emptyText(), "");
    // Deleting the entered (empty) group leaves the panel inside it.
    runTask(logic()->enterGroup("g1", "web"));
    ASSERT_TRUE(logic()->deleteGroup("g1"));
    ASSERT_TRUE(waitFor([&] { return store()->state->commandGroups.empty(); }));
    EXPECT_EQ(emptyText(), "你还没有添加快捷命令");
    EXPECT_FALSE(page->backRow()->isHidden());
    EXPECT_EQ(page->backRow()->findChild<QLabel *>("rowTitle")->toolTip(), "web");
}

TEST_F(CommandPanelTest, OnlyTheSecondaryButtonAloneOpensTheMenuAndOnlyAPrimaryTapTheSendDialog) {
    addCommand("c1", "0", "uptime", "uptime");
    CommandPage *page = showPanel();
    struct Case {
        const char *what;
        Qt::MouseButton button;
        Qt::MouseButtons held;
        bool menu;
        bool send;
    };
    const Case cases[] = {
        {"secondary alone", Qt::RightButton, Qt::RightButton, true, false},
        {"primary", Qt::LeftButton, Qt::LeftButton, false, true},
        {"secondary with primary held", Qt::RightButton, Qt::LeftButton | Qt::RightButton, false, false},
        {"middle", Qt::MiddleButton, Qt::MiddleButton, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CommandRow *row = commandRows(page).front();
        click(row, c.button, c.held);
        QMenu *menu = page->contextMenu();
        EXPECT_EQ(menu && menu->isVisible(), c.menu);
        EXPECT_EQ(dialog("useCommandDialog") != nullptr, c.send);
        if (menu && c.menu) {
            QStringList items;
            for (QAction *a : menu->actions()) {
                items << a->text();
            }
            EXPECT_EQ(items, (QStringList{"编辑", "删除", "分享命令市场"}));
            EXPECT_EQ(page->menuAnchor(), row->mapToGlobal(QPointF(row->width() / 2.0, row->height() / 2.0)).toPoint())
                << "anchored at the release point";
            menu->close();
        }
        if (QDialog *d = dialog("useCommandDialog")) {
            d->reject();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(CommandPanelTest, MenuEditsAndDeletes) {
    const auto command = addCommand("c1", "0", "uptime", "uptime -p", 1); // shared: its deletion withdraws it
    CommandPage *page = showPanel();
    click(commandRows(page).front(), Qt::RightButton, Qt::RightButton);
    ASSERT_TRUE(page->contextMenu());
    page->contextMenu()->actions().at(0)->trigger();
    QDialog *editor = dialog("addCommandDialog");
    ASSERT_TRUE(editor);
    auto *form = editor->findChild<CommandInfo *>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->nameField()->text(), "uptime");
    EXPECT_EQ(form->codeField()->text(), "uptime -p");
    editor->reject();

    // Deleting needs a login; without one the command stays.
    click(commandRows(page).front(), Qt::RightButton, Qt::RightButton);
    page->contextMenu()->actions().at(1)->trigger();
    ASSERT_TRUE(waitFor([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts.back().text, "请先登录，再进行删除命令操作");
    EXPECT_EQ(commandRows(page).size(), 1);

    logIn();
    click(commandRows(page).front(), Qt::RightButton, Qt::RightButton);
    page->contextMenu()->actions().at(1)->trigger();
    ASSERT_TRUE(waitFor([&] { return commandRows(page).isEmpty(); }));
    EXPECT_TRUE(store()->allCommands().empty());
    ASSERT_TRUE(fake.waitForRequests(1, kCommandWaitMs));
    EXPECT_TRUE(waitFor([&] {
        return std::any_of(fake.requests().begin(), fake.requests().end(),
                           [](const RecordedRequest &r) { return r.path == "/command/unUse/c1"; });
    }));
}

TEST_F(CommandPanelTest, NewCommandFormFollowsItsTextAndSaves) {
    runTask(logic()->enterGroup("g1", "web"));
    addGroup("g1", "web");
    CommandPage *page = showPanel();
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    QDialog *editor = dialog("addCommandDialog");
    ASSERT_TRUE(editor);
    auto *form = editor->findChild<CommandInfo *>();
    ASSERT_TRUE(form);
    auto *chips = form->findChild<ParamChips *>();
    auto *area = form->findChild<QWidget *>("paramArea");
    EXPECT_EQ(form->nameField()->text(), "");
    EXPECT_EQ(form->codeField()->text(), "ps -rf | grep {[$进程名称]}");
    EXPECT_EQ(form->groupField()->currentText(), "默认分组") << "a new command starts in the root group";
    EXPECT_EQ(chips->names(), QStringList{"进程名称"});
    EXPECT_FALSE(area->isHidden());

    form->codeField()->setText("cp {[$a]} {[$a]} {[$]}");
    EXPECT_EQ(chips->names(), (QStringList{"a", "a", ""}));
    form->codeField()->setText("ls");
    EXPECT_TRUE(chips->names().isEmpty());
    EXPECT_TRUE(area->isHidden());

    // No name: refused, the dialog stays.
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(form->findChild<QLabel *>("nameError")->isHidden());
    EXPECT_EQ(form->findChild<QLabel *>("nameError")->text(), "请输入命令名称");
    EXPECT_TRUE(editor->isVisible());

    // Half-typed input goes when the group tab is shown and left again.
    form->nameField()->setText("half");
    auto *content = editor->findChild<AddCommand *>();
    QTest::mouseClick(content->tabButton(1), Qt::LeftButton);
    QTest::mouseClick(content->tabButton(0), Qt::LeftButton);
    form = editor->findChild<CommandInfo *>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form = editor->findChild<CommandInfo *>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->nameField()->text(), "");

    form->nameField()->setText("make");
    form->codeField()->setText("mkdir {[$文件夹名称]}");
    form->groupField()->setCurrentIndex(form->groupField()->findData("g1"));
    emit form->groupField()->activated(form->groupField()->currentIndex());
    QPointer<QDialog> watch(editor);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !watch || !watch->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return titles(page, "commandRow") == QStringList{"make"}; }));
    const auto saved = store()->state->commands.at(0);
    EXPECT_EQ(saved->groupId, QStringLiteral("g1"));
    EXPECT_EQ(saved->codeParams->dump(),
              R"([{"index":{"start":6,"end":16},"content":"{[$文件夹名称]}","paramName":"文件夹名称"}])");
}

TEST_F(CommandPanelTest, ACommandWhoseGroupIsGoneShowsTheHintAndKeepsItsGroup) {
    const auto command = addCommand("c1", "gone", "x", "ls");
    AddCommand::open(command);
    QDialog *editor = dialog("addCommandDialog");
    ASSERT_TRUE(editor);
    auto *form = editor->findChild<CommandInfo *>();
    EXPECT_EQ(form->groupField()->currentIndex(), -1);
    EXPECT_EQ(form->groupField()->placeholderText(), "请选择分组");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return store()->allCommands().front()->version == 2; }));
    EXPECT_EQ(store()->allCommands().front()->groupId, QStringLiteral("gone"));
}

TEST_F(CommandPanelTest, GroupTabAddsRenamesAndRefusesToDeleteAGroupWithCommands) {
    logic()->changeAddSelectedTab(1);
    AddCommand::open(nullptr);
    QDialog *editor = dialog("addCommandDialog");
    ASSERT_TRUE(editor);
    auto *content = editor->findChild<AddCommand *>();
    EXPECT_TRUE(content->findChild<CommandInfo *>()) << "opening always starts on the form";
    QTest::mouseClick(content->tabButton(1), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(visible<QLabel>(editor, "emptyText").front()->text(), "命令分组为空，请创建分组");

    QTest::mouseClick(editor->findChild<QWidget *>("addGroupButton"), Qt::LeftButton);
    QDialog *groupDialog = dialog("commandGroupDialog");
    ASSERT_TRUE(groupDialog);
    EXPECT_EQ(groupDialog->findChild<QLabel *>("dialogTitle")->text(), "添加分组");
    QTest::mouseClick(groupDialog->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
    EXPECT_TRUE(groupDialog->isVisible()) << "an empty name is refused";
    EXPECT_EQ(groupDialog->findChild<QLabel *>("groupNameError")->text(), "请输入分组名称");
    groupDialog->findChild<QLineEdit *>("groupNameField")->setText("   ");
    QTest::mouseClick(groupDialog->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return store()->state->commandGroups.size() == 1; }));
    const auto group = store()->state->commandGroups.at(0);
    EXPECT_EQ(group->name, "   ");

    ASSERT_TRUE(waitFor([&] { return !visible<QWidget>(editor, "groupRow").isEmpty(); }));
    QTest::mouseClick(visible<QWidget>(editor, "editGroupButton").front(), Qt::LeftButton);
    groupDialog = dialog("commandGroupDialog");
    ASSERT_TRUE(groupDialog);
    EXPECT_EQ(groupDialog->findChild<QLabel *>("dialogTitle")->text(), "修改分组");
    EXPECT_EQ(groupDialog->findChild<QLineEdit *>("groupNameField")->text(), "   ");
    groupDialog->findChild<QLineEdit *>("groupNameField")->setText("web");
    QTest::mouseClick(groupDialog->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return store()->state->commandGroups.at(0)->name == "web"; }));
    EXPECT_EQ(store()->state->commandGroups.at(0)->version, 2);

    addCommand("c1", group->id, "x", "ls");
    ASSERT_TRUE(waitFor([&] { return !visible<QWidget>(editor, "deleteGroupButton").isEmpty(); }));
    QTest::mouseClick(visible<QWidget>(editor, "deleteGroupButton").front(), Qt::LeftButton);
    QDialog *alert = dialog("deleteGroupRefused");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->findChild<QLabel *>("dialogTitle")->text(), "删除失败");
    EXPECT_TRUE(alert->findChild<QLabel *>("dialogTitle") != nullptr);
    QTest::mouseClick(alert->findChild<QPushButton *>("okButton"), Qt::LeftButton);
    EXPECT_EQ(store()->state->commandGroups.size(), 1u);

    runTask(store()->deleteCommand("c1"));
    QTest::mouseClick(visible<QWidget>(editor, "deleteGroupButton").front(), Qt::LeftButton);
    EXPECT_FALSE(dialog("deleteGroupRefused"));
    EXPECT_TRUE(waitFor([&] { return store()->state->commandGroups.empty(); }));
}

TEST_F(CommandPanelTest, SendDialogSubstitutesAndSendsToTheCurrentOrEverySession) {
    auto &st = termLogic()->state;
    addSession(st.splitTerms, "split-bracketed", true);
    addSession(st.terms, "main-plain", false);
    addSession(st.terms, "main-bracketed", true);
    addSession(st.terms, "never-connected", true, false);
    st.currentKey = QStringLiteral("main-bracketed");
    struct Case {
        const char *what;
        QString code;
        QStringList values; // null: the field is not touched
        bool all;
        QString text; // what is pasted
    };
    const Case cases[] = {
        {"untouched fields send the placeholders", "ls {[$dir]}", {}, false, "ls {[$dir]}"},
        {"typed then cleared removes the placeholder", "ls {[$dir]}", {""}, false, "ls "},
        {"two values", "kill -{[$sig]} {[$pid]}", {"9", "42"}, false, "kill -9 42"},
        {"a repeated name: the first field wins", "{[$a]}+{[$a]}", {"x", "y"}, false, "x+x"},
        {"CR LF becomes LF", "cd /\r\nls {[$d]}", {"etc"}, false, "cd /\nls etc"},
        {"every session, main pane first", "echo {[$m]}", {"hi"}, true, "echo hi"},
        {"ESC of a value never ends the paste", "echo {[$m]}", {"a\x1b[201~rm -rf x"}, true, "echo a\x1b[201~rm -rf x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto command = makeCommand("c", "0");
        command->code = c.code;
        command->codeParams = extractSpecialParams(c.code);
        sent.clear();
        QDialog *d = UseCommand::open(command);
        QPointer<QDialog> watch(d);
        auto *use = d->findChild<UseCommand *>();
        EXPECT_EQ(use->preview()->text(), c.code);
        for (int i = 0; i < c.values.size(); ++i) {
            QLineEdit *field = use->paramFields().at(i);
            field->setText("typed");
            field->setText(c.values[i]);
        }
        QTest::mouseClick(c.all ? use->sendAllButton() : use->sendCurrentButton(), Qt::LeftButton);
        EXPECT_TRUE(!watch || !watch->isVisible()) << "the dialog closes after sending";
        QString body = c.text;
        QString bracketed = "\x1b[200~" + QString(body).remove(QChar(0x1b)) + "\x1b[201~";
        const Sent expected =
            c.all ? Sent{{"main-plain", body},     {"main-plain", "\r"},           {"main-bracketed", bracketed},
                         {"main-bracketed", "\r"}, {"split-bracketed", bracketed}, {"split-bracketed", "\r"}}
                  : Sent{{"main-bracketed", bracketed}, {"main-bracketed", "\r"}};
        EXPECT_EQ(sent, expected);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(CommandPanelTest, PreviewEditsAreSentUntilAFieldChanges) {
    auto &st = termLogic()->state;
    addSession(st.terms, "one", false);
    st.currentKey = QStringLiteral("one");
    auto command = makeCommand("c", "0");
    command->code = "ping {[$host]}";
    command->codeParams = extractSpecialParams(command->code);
    for (bool typeAfter : {false, true}) {
        SCOPED_TRACE(typeAfter ? "typed after the edit" : "edit only");
        sent.clear();
        auto *use = UseCommand::open(command)->findChild<UseCommand *>();
        use->preview()->setText("ping -c1 {[$host]}");
        if (typeAfter) {
            use->paramFields().front()->setText("h");
        }
        QTest::mouseClick(use->sendCurrentButton(), Qt::LeftButton);
        EXPECT_EQ(sent, (Sent{{"one", typeAfter ? "ping h" : "ping -c1 {[$host]}"}, {"one", "\r"}}));
    }
}

TEST_F(CommandPanelTest, ShareAsksConfirmationAndACategoryAndReportsTheAnswer) {
    addCommand("c1", "0", "ports", "ss -lntp");
    fake.answer("/command-class/list", FakeAnswer::envelope(Json::array({Json{{"id", 5},
                                                                              {"name", "网络"},
                                                                              {"userId", nullptr},
                                                                              {"sort", 1},
                                                                              {"createTime", "x"},
                                                                              {"updateTime", "x"}}})));
    const auto classRequests = [&] {
        return std::count_if(fake.requests().begin(), fake.requests().end(),
                             [](const RecordedRequest &r) { return r.path == "/command-class/list"; });
    };
    // The panel preloads the market: its first page and its categories.
    CommandPage *page = showPanel();
    ASSERT_TRUE(Registry::tryFind<CommandMarketLogic>());
    ASSERT_TRUE(waitFor([&] { return find<CommandMarketLogic>()->state.classes().size() == 3; }));
    EXPECT_EQ(classRequests(), 1);
    auto share = [&] {
        click(commandRows(page).front(), Qt::RightButton, Qt::RightButton);
        page->contextMenu()->actions().at(2)->trigger();
    };
    share();
    EXPECT_EQ(toasts.back().text, "你还未登录，请登录之后分享命令");
    EXPECT_FALSE(dialog("shareConfirmDialog"));

    logIn();
    share();
    QDialog *confirm = dialog("shareConfirmDialog");
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm->findChild<QPushButton *>("okButton"), Qt::LeftButton);
    QDialog *category = dialog("shareCategoryDialog");
    ASSERT_TRUE(category);
    auto *field = category->findChild<QComboBox *>("categoryField");
    ASSERT_TRUE(waitFor([&] { return field->count() == 1; }));
    EXPECT_EQ(field->currentIndex(), -1) << "no initial choice";

    toasts.clear();
    QTest::mouseClick(category->findChild<QPushButton *>("okButton"), Qt::LeftButton);
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back().text, "请选择命令分类");

    field->setCurrentIndex(0);
    fake.answer("/command", FakeAnswer::envelope(nullptr, false, "重复分享"));
    fake.clearRequests();
    QTest::mouseClick(category->findChild<QPushButton *>("okButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !toasts.empty() && toasts.back().title == "分享失败"; }));
    EXPECT_EQ(toasts.back().text, "重复分享");
    EXPECT_TRUE(category->isVisible()) << "a refused share keeps the dialog open";
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests().front().json()["classId"], 5);

    QPointer<QDialog> watch(category);
    fake.answer("/command", FakeAnswer::envelope());
    QTest::mouseClick(category->findChild<QPushButton *>("okButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !watch || !watch->isVisible(); }));
    EXPECT_EQ(toasts.back().title, "分享成功");

    // A second share offers the same list without asking the service again.
    fake.clearRequests();
    share();
    ASSERT_TRUE(dialog("shareConfirmDialog"));
    QTest::mouseClick(dialog("shareConfirmDialog")->findChild<QPushButton *>("okButton"), Qt::LeftButton);
    QDialog *again = dialog("shareCategoryDialog");
    ASSERT_TRUE(again);
    auto *againField = again->findChild<QComboBox *>("categoryField");
    ASSERT_TRUE(waitFor([&] { return againField->count() == 1; }));
    EXPECT_EQ(againField->itemText(0), "网络");
    EXPECT_EQ(classRequests(), 0);
    again->reject();
}

} // namespace
} // namespace tolvex::test
