// Renders the snippet panel, the editor and the send dialog into PNG files
// (run under a display server, e.g. xvfb-run).
#include "support/Windows.h"
#include "view/desktop/term/TermFixture.h"

#include "ShotsMain.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/logic/pages/command/CommandLogic.h"
#include "core/logic/pages/command/CommandParams.h"
#include "view/common/widget/NewFeaturesCarousel.h"
#include "view/desktop/term/command/AddCommand.h"
#include "view/desktop/term/command/CommandPage.h"
#include "view/desktop/term/command/UseCommand.h"

#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

using namespace tolvex;
using tolvex::test::settleFor;

namespace {

struct CommandShots : test::TermFixture {
    void TestBody() override {}
    std::shared_ptr<CommandModel> add(const QString &id, const QString &group, const QString &name,
                                      const QString &code) {
        auto c = test::makeCommand(id, group);
        c->name = name;
        c->code = code;
        c->codeParams = extractSpecialParams(code);
        test::runTask(find<CommandServiceLogic>()->addCommand(c));
        return c;
    }
    void run(const QString &outDir) {
        SetUp();
        const AppLook look = CustomAppTheme::current();
        qApp->setPalette(look.palette);
        qApp->setFont(look.font);
        qApp->setStyleSheet(look.styleSheet);
        auto *store = find<CommandServiceLogic>();
        for (const auto &[id, name] :
             std::vector<std::pair<QString, QString>>{{"g1", "Web 服务器"}, {"g2", "数据库"}}) {
            auto g = std::make_shared<CommandGroupModel>();
            g->id = id;
            g->name = name;
            test::runTask(store->addCommandGroup(g));
        }
        auto ps = add("c1", "0", "查看进程", "ps -rf | grep {[$进程名称]}");
        add("c2", "0", "磁盘占用", "df -h");
        auto mk = add("c3", "0", "创建目录", "mkdir -p {[$父目录]}/{[$文件夹名称]} && cd {[$父目录]}");
        add("c4", "g2", "备份数据库", "pg_dump -U {[$用户]} {[$库名]} > /tmp/{[$库名]}.sql");
        test::runTask(CommandLogic::instance()->enterGroup("0", ""));

        auto *window = new QWidget;
        window->resize(1300, 800);
        window->setAutoFillBackground(true);
        auto *row = new QHBoxLayout(window);
        row->setContentsMargins(0, 0, 0, 0);
        auto *left = new QWidget(window);
        left->setAutoFillBackground(true);
        QPalette p = left->palette();
        p.setColor(QPalette::Window, look.colors.dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xF4, 0xF4, 0xF4));
        left->setPalette(p);
        row->addWidget(left, 1);
        auto *page = new CommandPage(window);
        page->setFixedWidth(350);
        row->addWidget(page);
        window->show();
        QTest::qWaitForWindowExposed(window);
        settleFor(500);
        for (NewFeaturesCarousel *features : window->findChildren<NewFeaturesCarousel *>()) {
            features->reject();
        }
        settleFor(300);
        window->grab().save(QDir(outDir).filePath("snippets-panel.png"));

        QDialog *editor = AddCommand::open(mk);
        settleFor(600);
        window->grab().save(QDir(outDir).filePath("snippets-editor.png"));
        editor->reject();
        settleFor(300);
        CommandLogic::instance()->changeAddSelectedTab(1);
        editor = AddCommand::open(nullptr);
        CommandLogic::instance()->changeAddSelectedTab(1);
        settleFor(600);
        window->grab().save(QDir(outDir).filePath("snippets-groups.png"));
        editor->reject();
        settleFor(300);

        QDialog *use = UseCommand::open(ps);
        use->findChild<UseCommand *>()->paramFields().front()->setText("sshd");
        settleFor(600);
        window->grab().save(QDir(outDir).filePath("snippets-send.png"));
        use->reject();
        settleFor(300);

        test::runTask(CommandLogic::instance()->enterGroup("g2", "数据库"));
        settleFor(400);
        window->grab().save(QDir(outDir).filePath("snippets-group-entered.png"));
        delete window;
        TearDown();
    }
};

} // namespace

int main(int argc, char **argv) { return tolvex::screenshots::runShots<CommandShots>(argc, argv); }
