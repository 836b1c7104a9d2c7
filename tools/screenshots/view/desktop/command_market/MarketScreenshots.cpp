// Renders the market page over a few records and its preview and download
// dialogs into PNG files (run under a display server, e.g. xvfb-run).
#include "core/logic/pages/command_market/MarketFixture.h"

#include "ShotsMain.h"
#include "core/common/theme/CustomAppTheme.h"
#include "support/Windows.h"
#include "view/desktop/command_market/CommandMarketCard.h"
#include "view/desktop/command_market/CommandMarketPage.h"
#include "view/desktop/command_market/MarketDialog.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tolvex;
using tolvex::test::settleFor;

namespace {

struct Shots : test::MarketFixture {
    void TestBody() override {}
    void run(const QString &outDir) {
        SetUp();
        logIn();
        struct Row {
            const char *id, *title, *remark, *content, *author;
            int uses;
            bool myself, used;
        };
        const Row rows[] = {
            {"m1", "查看监听端口", "列出所有监听中的 TCP 端口及其进程", "ss -lntp | grep {[$端口]}", "ann", 128, false,
             false},
            {"m2", "批量检查主机负载", "依次登录主机并输出 uptime",
             "for h in {[$主机列表]}; do\n  ssh \"$h\" uptime\ndone", "lin", 57, true, false},
            {"m3", "清理旧日志", "删除七天前的日志文件", "find {[$日志目录]} -name '*.log' -mtime +7 -delete", "zhou",
             312, false, true},
            {"m4", "磁盘占用排行", "当前目录下最大的十个条目", "du -sh * | sort -rh | head -n 10", "ann", 9, false,
             false},
        };
        std::vector<Json> records;
        for (const Row &r : rows) {
            Json j = test::marketRecord(r.id, QString::fromUtf8(r.title), QString::fromUtf8(r.content));
            j["remark"] = r.remark;
            j["userName"] = r.author;
            j["useNum"] = r.uses;
            j["myself"] = r.myself;
            j["use"] = r.used;
            records.push_back(j);
        }
        answerPage(records, 117);
        CommandMarketLogic *logic = openMarket();
        waitFor([&] { return !logic->state.classes.empty(); });

        const AppLook look = CustomAppTheme::current();
        qApp->setPalette(look.palette);
        qApp->setFont(look.font);
        qApp->setStyleSheet(look.styleSheet);

        auto *window = new QWidget;
        window->resize(1100, 760);
        window->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new CommandMarketPage;
        layout->addWidget(page);
        window->show();
        logic->state.current.set(3);
        settleFor(600);
        window->grab().save(QDir(outDir).filePath("command-market-page.png"));

        page->showCommandMarketPreview(page->cards()[1]->record());
        settleFor(500);
        if (MarketDialog *d = page->dialog("命令预览")) {
            d->grab().save(QDir(outDir).filePath("command-market-preview.png"));
            d->reject();
        }
        page->downloadCommand(page->cards()[0]->record());
        settleFor(300);
        if (MarketDialog *d = page->dialog("下载命令")) {
            d->grab().save(QDir(outDir).filePath("command-market-download.png"));
            page->showCommandAgreement(d);
            settleFor(300);
            if (MarketDialog *a = page->dialog("命令下载协议")) {
                a->grab().save(QDir(outDir).filePath("command-market-agreement.png"));
                a->reject();
            }
            d->reject();
        }
        settleFor(100);
        delete window;
        TearDown();
    }
};

} // namespace

int main(int argc, char **argv) { return tolvex::screenshots::runShots<Shots>(argc, argv); }
