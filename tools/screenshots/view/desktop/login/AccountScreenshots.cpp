// Renders the login page and the account card over the hosts area into PNG
// files (run under a display server, e.g. xvfb-run).
#include "view/desktop/login/AccountFixture.h"

#include "ShotsMain.h"
#include "core/common/theme/CustomAppTheme.h"
#include "view/desktop/user/UserInfo.h"

#include <QCheckBox>
#include <QDialog>
#include <QPixmap>
#include <QPainter>
#include <QApplication>
#include <QDir>
#include <QVBoxLayout>

using namespace tolvex;
using tolvex::test::settleFor;

namespace {

struct Shots : test::AccountFixture {
    void TestBody() override {}
    void run(const QString &outDir) {
        SetUp();
        const AppLook look = CustomAppTheme::current();
        qApp->setPalette(look.palette);
        qApp->setFont(look.font);
        qApp->setStyleSheet(look.styleSheet);

        auto *window = new QWidget;
        window->resize(1100, 760);
        window->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *login = new LoginPage;
        layout->addWidget(login);
        window->show();
        window->activateWindow();
        // The checks of an empty password shown under its field.
        fill(login->loginForm()->nameField(), QStringLiteral("demo@example.com"));
        login->loginForm()->loginButton()->click();
        settleFor(500);
        window->grab().save(QDir(outDir).filePath("account-login.png"));

        // The "更多" sheet: a window of its own, drawn where it opened.
        login->loginForm()->moreButton()->click();
        settleFor(400);
        if (QWidget *sheet = QApplication::activePopupWidget()) {
            QPixmap shot = window->grab();
            QPainter p(&shot);
            p.drawPixmap(window->mapFromGlobal(sheet->pos()), sheet->grab());
            p.end();
            shot.save(QDir(outDir).filePath("account-more-sheet.png"));
            sheet->close();
            settleFor(200);
        }

        auto user = std::make_shared<UserModel>();
        user->id = QStringLiteral("5f2b9c0e7d4a4e61b3c8a1f09e6d2c47");
        user->name = QStringLiteral("demo");
        user->email = QStringLiteral("demo@example.com");
        user->createAt = QDateTime::currentDateTime().addDays(-40).toString(Qt::ISODate);
        user->token = QStringLiteral("tok");
        test::runTask(find<UserServiceLogic>()->addUser(user));
        QDialog *dialog = UserInfo::open();
        settleFor(1200);
        window->grab().save(QDir(outDir).filePath("account-user.png"));
        dialog->reject();
        settleFor(100);
        delete window;
        TearDown();
    }
};

} // namespace

int main(int argc, char **argv) { return tolvex::screenshots::runShots<Shots>(argc, argv); }
