// Renders the notes grid, both editors with content and the group dialogs
// into PNG files (run under a display server, e.g. xvfb-run).
#include "view/desktop/note/NotesFixture.h"

#include "ShotsMain.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/logic/stores/note/NotesServiceLogic.h"
#include "view/desktop/note/NoteDialogs.h"
#include "view/desktop/note/NoteEditorPage.h"
#include "view/desktop/note/NotesGrid.h"
#include "view/desktop/note/NoteCard.h"

#include <QDialog>
#include <QDir>
#include <QVBoxLayout>

using namespace tolvex;
using tolvex::test::settleFor;

namespace {

const char *const kRich =
    R"([{"insert":"部署清单"},{"insert":"\n","attributes":{"header":1}},)"
    R"({"insert":"上线前检查 "},{"insert":"数据库备份","attributes":{"bold":true}},{"insert":"、"},)"
    R"({"insert":"配置","attributes":{"italic":true,"color":"#e60000"}},{"insert":" 和 "},{"insert":"nginx -t","attributes":{"code":true}},)"
    R"({"insert":"\n"},{"insert":"备份 /var/lib/mysql"},{"insert":"\n","attributes":{"list":"checked"}},)"
    R"({"insert":"切换流量"},{"insert":"\n","attributes":{"list":"unchecked"}},)"
    R"({"insert":"第一步"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"停止旧服务"},{"insert":"\n","attributes":{"list":"ordered","indent":1}},)"
    R"({"insert":"第二步"},{"insert":"\n","attributes":{"list":"ordered"}},)"
    R"({"insert":"systemctl restart app"},{"insert":"\n","attributes":{"code-block":true}},)"
    R"({"insert":"注意：回滚脚本在 "},{"insert":"wiki","attributes":{"link":"https://wiki.example/rollback"}},{"insert":"\n","attributes":{"blockquote":true}}])";

const char *const kMarkdown =
    "# 巡检记录 :rocket:\n\n| 主机 | CPU | 状态 |\n|---|--:|:-:|\n| web-01 | 23% | :white_check_mark: |\n"
    "| db-master | 71% | ~~告警~~ |\n\n- [x] 磁盘\n- [ ] 证书到期\n\n```bash\ndf -h\n```\n\n"
    "详见 https://status.example.org\n";

struct Shots : test::NotesFixture {
    void TestBody() override {}
    void run(const QString &outDir) {
        SetUp();
        addGroup("g1", QStringLiteral("运维"));
        addGroup("g2", QStringLiteral("学习"));
        addGroup("g3", QStringLiteral("待整理"));
        auto rich = makeNote("n1", QStringLiteral("部署清单"), QString(), 30, "g1", 0);
        rich->content = QString::fromUtf8(kRich);
        rich->plainText = QStringLiteral("部署清单\n上线前检查 数据库备份、配置 和 nginx -t\n");
        addNote(rich);
        auto md = makeNote("n2", QStringLiteral("巡检记录"), QString::fromUtf8(kMarkdown), 20, "g1", 1);
        addNote(md);
        addNote(makeNote("n3", QStringLiteral("常用命令"), QStringLiteral("tar -czf backup.tgz /etc"), 10, "g2"));
        addNote(makeNote("n4", QStringLiteral("一个标题很长很长很长很长很长很长很长很长的笔记"),
                         QStringLiteral("正文也很长，会在卡片上被省略号截断，正文也很长，会在卡片上被省略号截断"), 5));
        addNote(makeNote("n5", QStringLiteral("会议纪要"), QStringLiteral("周五发布窗口 20:00"), 1, "g3"));

        const AppLook look = CustomAppTheme::current();
        qApp->setPalette(look.palette);
        qApp->setFont(look.font);
        qApp->setStyleSheet(look.styleSheet);

        auto *window = new QWidget;
        window->resize(1300, 800);
        window->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new NotesPage;
        layout->addWidget(page);
        window->show();
        settleFor(800);
        page->hoveredId.set(QStringLiteral("n2"));
        settleFor(200);
        window->grab().save(QDir(outDir).filePath("notes-grid.png"));
        page->hoveredId.set(QString());

        QDialog *add = NoteDialogs::addGroup(*page->logic());
        settleFor(400);
        window->grab().save(QDir(outDir).filePath("notes-new-group.png"));
        add->reject();
        settleFor(100);
        QDialog *manage = NoteDialogs::manageGroups(*page->logic());
        settleFor(400);
        window->grab().save(QDir(outDir).filePath("notes-manage-groups.png"));
        manage->reject();
        settleFor(100);

        page->logic()->openEditor(find<NotesServiceLogic>()->getNoteById("n1"));
        settleFor(600);
        window->grab().save(QDir(outDir).filePath("notes-rich-editor.png"));
        page->logic()->closeEditor();
        page->logic()->openEditor(find<NotesServiceLogic>()->getNoteById("n2"));
        settleFor(600);
        window->grab().save(QDir(outDir).filePath("notes-markdown-editor.png"));
        page->logic()->closeEditor();
        settleFor(100);
        delete window;
        TearDown();
    }
};

} // namespace

int main(int argc, char **argv) { return tolvex::screenshots::runShots<Shots>(argc, argv); }
