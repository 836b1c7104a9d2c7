#include "support/StoreFixture.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/forward/ForwardServiceLogic.h"
#include "emulator/core/Terminal.h"
#include "session/EchoServer.h"
#include "session/SshTestSupport.h"
#include "session/forward/PortForward.h"
#include "session/term/TermModel.h"
#include "view/desktop/term/tunnel/TunnelWidget.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cstdlib>

using namespace tolvex;
using namespace tolvex::test;

namespace {

// The stores over a temporary folder, sessions of a host on the loopback
// sshd, and the toasts shown.
class TunnelWidgetTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        env.pauses = {0, 0, 0};
        env.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        env.prompts.verifyHostKey = acceptOnce();
    }
    void TearDown() override {
        widgets.clear();
        models.clear();
        StoreFixture::TearDown();
    }

    std::shared_ptr<TermModel> session(const QString &hostId, int port = 1) {
        auto h = makeHost(hostId, hostId, QStringLiteral("127.0.0.1"));
        h->port = port;
        h->username = SshdFixture::user();
        h->password = SshdFixture::password();
        h->encoding = QStringLiteral("utf-8");
        auto m = std::make_shared<TermModel>(std::make_shared<emu::Terminal>(1000), h, "key&&" + hostId, nullptr, env);
        models.push_back(m);
        return m;
    }
    bool connect(TermModel &m) {
        startDetached(m.reConnect(&sink));
        return waitUntil([&] { return m.connectionState() == TermModel::Connected && m.session; }, 30000);
    }
    TunnelWidget *dialog(std::shared_ptr<TermModel> m) {
        widgets.push_back(std::make_unique<TunnelWidget>(std::move(m)));
        return widgets.back().get();
    }
    static void fill(TunnelWidget *w, const QString &localPort, const QString &targetPort, const QString &remark) {
        w->localPortField()->setText(localPort);
        w->targetPortField()->setText(targetPort);
        w->remarkField()->setText(remark);
    }
    // Waits for the next toast after the first `seen` ones.
    std::optional<ToastMessage> toastAfter(std::size_t seen) {
        if (!waitUntil([&] { return toasts.size() > seen; }, 30000)) {
            return std::nullopt;
        }
        return toasts[seen];
    }
    std::vector<std::shared_ptr<ForwardModel>> stored(const QString &hostId) {
        return find<ForwardServiceLogic>()->getForwardsByHostUUID(hostId);
    }

    TermEnvironment env;
    DataWrittenController sink;
    std::vector<std::shared_ptr<TermModel>> models;
    std::vector<std::unique_ptr<TunnelWidget>> widgets;
};

TEST_F(TunnelWidgetTest, TipsFollowTheModeAndTheTypedPorts) {
    TunnelWidget *w = dialog(session("h"));
    EXPECT_EQ(w->tips(), QString::fromUtf8("将本地端口: 3307 上的连接转发至服务器的: 3306 端口"));
    struct Case {
        QPushButton *mode;
        const char *localPort, *targetPort, *tips;
    } cases[] = {
        {w->localModeButton(), "8080", "80", "将本地端口: 8080 上的连接转发至服务器的: 80 端口"},
        {w->remoteModeButton(), "8080", "80", "将服务器端口: 80 上的连接转发至本地的: 8080 端口"},
        {w->remoteModeButton(), " x", "", "将服务器端口:  上的连接转发至本地的:  x 端口"},
        {w->localModeButton(), "1", "2", "将本地端口: 1 上的连接转发至服务器的: 2 端口"},
    };
    for (const Case &c : cases) {
        c.mode->click();
        w->localPortField()->setText(c.localPort);
        w->targetPortField()->setText(c.targetPort);
        EXPECT_EQ(w->tips(), QString::fromUtf8(c.tips)) << c.tips;
        EXPECT_EQ(w->mode(), c.mode == w->remoteModeButton() ? 1 : 0);
    }
}

// The chosen mode looks chosen: its button is filled with the primary
// colour and the other is not, and a click moves the fill.
TEST_F(TunnelWidgetTest, TheModeToggleShowsWhichModeIsChosen) {
    TunnelWidget *w = dialog(session("h"));
    w->resize(500, 700);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const QColor primary = CustomAppTheme::currentColors().primary;
    // A point of the button's fill beside its label.
    auto filled = [&](QPushButton *b) {
        const QImage shot = b->grab().toImage();
        const QColor c = shot.pixelColor(6, shot.height() / 2);
        return std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green()) +
                   std::abs(c.blue() - primary.blue()) <
               24;
    };
    EXPECT_TRUE(filled(w->localModeButton()));
    EXPECT_FALSE(filled(w->remoteModeButton()));
    QTest::mouseClick(w->remoteModeButton(), Qt::LeftButton);
    EXPECT_EQ(w->mode(), 1);
    EXPECT_FALSE(filled(w->localModeButton()));
    EXPECT_TRUE(filled(w->remoteModeButton()));
}

TEST_F(TunnelWidgetTest, RowsDescribeTheHostsRulesAndAnIncompleteFormIsRefused) {
    TunnelWidget *w = dialog(session("h"));
    EXPECT_TRUE(w->showsEmpty());
    auto rule = [](const char *uuid, const char *host, const char *type, const char *name) {
        auto f = std::make_shared<ForwardModel>();
        f->uuid = uuid;
        f->hostUUID = host;
        f->type = type;
        f->name = QString::fromUtf8(name);
        f->localIP = "127.0.0.1";
        f->localPort = "3307";
        f->remoteHost = "10.0.0.5";
        f->remotePort = "3306";
        return f;
    };
    runTask(find<ForwardServiceLogic>()->addForward(rule("a", "h", "0", "")));
    runTask(find<ForwardServiceLogic>()->addForward(rule("b", "h", "1", "  ")));
    runTask(find<ForwardServiceLogic>()->addForward(rule("c", "other", "0", "elsewhere")));
    ASSERT_EQ(w->rows().size(), 2u);
    EXPECT_FALSE(w->showsEmpty());
    EXPECT_EQ(w->rows()[0].title->text(), QString::fromUtf8("暂无备注"));
    EXPECT_EQ(w->rows()[0].detail->text(), QString::fromUtf8("1: 本地的127.0.0.1:3307 → 转发至远程的10.0.0.5:3306"));
    EXPECT_EQ(w->rows()[1].title->text(), "  ");
    EXPECT_EQ(w->rows()[1].detail->text(), QString::fromUtf8("2: 远程的10.0.0.5:3306 → 转发至本地的127.0.0.1:3307"));

    // The row's green and red icons stand on the row, not on the application's blue buttons.
    {
        const QString before = qApp->styleSheet();
        qApp->setStyleSheet(CustomAppTheme::current().styleSheet);
        w->resize(500, 700);
        w->show();
        QCoreApplication::processEvents();
        const QColor blue = CustomAppTheme::currentColors().primary;
        struct Icon {
            const char *name;
            QPushButton *button;
            QColor colour;
        };
        for (const Icon &icon : {Icon{"start", w->rows()[0].startStop, QColor(0x43, 0xA0, 0x47)},
                                 Icon{"delete", w->rows()[0].remove, QColor(0xE5, 0x39, 0x35)}}) {
            SCOPED_TRACE(icon.name);
            const QImage shot = icon.button->grab().toImage();
            int blueish = 0;
            int inColour = 0;
            auto near = [](QColor a, QColor b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
            };
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x) {
                    blueish += near(shot.pixelColor(x, y), blue);
                    inColour += near(shot.pixelColor(x, y), icon.colour);
                }
            }
            EXPECT_EQ(blueish, 0);
            EXPECT_GT(inColour, 0);
        }
        w->hide();
        qApp->setStyleSheet(before);
    }

    // Each of the four address and port fields is required; blanks count as empty.
    for (QLineEdit *field :
         {w->localAddressField(), w->localPortField(), w->targetAddressField(), w->targetPortField()}) {
        const QString kept = field->text();
        field->setText("   ");
        const std::size_t seen = toasts.size();
        w->forwardButton()->click();
        ASSERT_EQ(toasts.size(), seen + 1);
        EXPECT_EQ(toasts.back().text, QString::fromUtf8("请补充完整内容"));
        EXPECT_EQ(toasts.back().kind, ToastKind::warning);
        field->setText(kept);
    }
    settle();
    EXPECT_EQ(stored("h").size(), 2u) << "nothing was saved";
    EXPECT_TRUE(models.front()->forwards().empty()) << "nothing was started";
}

TEST_F(TunnelWidgetTest, ALocalRuleFromTheDialogCarriesAnEchoAndEveryStartIsReportedOnce) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    EchoServer echo;
    ASSERT_TRUE(echo.start());
    auto m = session("fw", d.port());
    ASSERT_TRUE(connect(*m));
    TunnelWidget *w = dialog(m);
    const int localPort = SshdFixture::freePort();
    fill(w, QString::number(localPort), QString::number(echo.port), "db");
    const std::size_t seen = toasts.size();
    w->forwardButton()->click();
    const auto started = toastAfter(seen);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->kind, ToastKind::success);
    EXPECT_EQ(started->text, QString::fromUtf8("[db]:该隧道已启动"));
    ASSERT_EQ(m->forwards().size(), 1u);
    EXPECT_TRUE(m->forwards()[0]->isRunning()) << "reported only once bound";
    EXPECT_EQ(echoThrough(localPort, "through the tunnel"), "through the tunnel");

    settle();
    ASSERT_EQ(stored("fw").size(), 1u);
    const ForwardModel &r = *stored("fw")[0];
    EXPECT_EQ(r.name, "db");
    EXPECT_EQ(r.type, "0");
    EXPECT_EQ(r.localIP, "127.0.0.1");
    EXPECT_EQ(r.localPort, QString::number(localPort));
    EXPECT_EQ(r.remotePort, QString::number(echo.port));
    EXPECT_TRUE(r.isRunning);
    ASSERT_EQ(w->rows().size(), 1u);
    EXPECT_EQ(w->rows()[0].startStop->text(), QString::fromUtf8("■"));

    // Stop ends the forward at once, the connection open through it included.
    QTcpSocket held;
    held.connectToHost("127.0.0.1", static_cast<quint16>(localPort));
    ASSERT_TRUE(waitUntil([&] { return held.state() == QAbstractSocket::ConnectedState; }, 10000));
    std::size_t n = toasts.size();
    w->rows()[0].startStop->click();
    auto stopped = toastAfter(n);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->text, QString::fromUtf8("[db]:该隧道已停止"));
    EXPECT_EQ(stopped->kind, ToastKind::success);
    EXPECT_TRUE(waitUntil([&] { return held.state() == QAbstractSocket::UnconnectedState; }, 10000));
    EXPECT_TRUE(refusesConnections(localPort));
    EXPECT_TRUE(m->forwards().empty());
    EXPECT_TRUE(waitUntil([&] { return w->rows()[0].startStop->text() == QString::fromUtf8("▶"); }, 10000));
    // Reopened in the same run, the rule shows start.
    w = dialog(m);
    ASSERT_EQ(w->rows().size(), 1u);
    EXPECT_EQ(w->rows()[0].startStop->text(), QString::fromUtf8("▶"));
    StoreFixture::stop();
    StoreFixture::start();
    StoreFixture::settle();
    EXPECT_FALSE(stored("fw")[0]->isRunning) << "stop is saved";
    m->forwardServiceLogic = find<ForwardServiceLogic>();
    w = dialog(m);
    ASSERT_EQ(w->rows().size(), 1u);

    // Started again, the row shows stop once the forward listens.
    n = toasts.size();
    w->rows()[0].startStop->click();
    auto again = toastAfter(n);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, ToastKind::success) << again->text.toStdString();
    EXPECT_EQ(m->forwards().size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return w->rows()[0].startStop->text() == QString::fromUtf8("■"); }, 10000));
    EXPECT_EQ(echoThrough(localPort, "open again"), "open again");

    // Delete drops the rule and ends its forward.
    n = toasts.size();
    w->rows()[0].remove->click();
    auto deleted = toastAfter(n);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->text, QString::fromUtf8("[db]:该隧道已删除"));
    EXPECT_TRUE(stored("fw").empty());
    EXPECT_TRUE(w->showsEmpty());
    EXPECT_TRUE(m->forwards().empty());
    EXPECT_TRUE(refusesConnections(localPort));
}

// A rule whose stored flag says stopped (as after a restore, or a stop in an
// earlier run) is started by the session when it connects: its row shows the
// forward's real state, in a dialog opened before the connection too, and
// stop ends it.
TEST_F(TunnelWidgetTest, ARuleTheSessionStartedShowsItsRealStateAndStops) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    EchoServer echo;
    ASSERT_TRUE(echo.start());
    const int localPort = SshdFixture::freePort();
    auto rule = std::make_shared<ForwardModel>();
    rule->uuid = "restored";
    rule->hostUUID = "auto";
    rule->type = "0";
    rule->name = "web";
    rule->localIP = "127.0.0.1";
    rule->localPort = QString::number(localPort);
    rule->remoteHost = "127.0.0.1";
    rule->remotePort = QString::number(echo.port);
    rule->isRunning = false;
    runTask(find<ForwardServiceLogic>()->addForward(rule));
    auto m = session("auto", d.port());
    TunnelWidget *w = dialog(m);
    ASSERT_EQ(w->rows().size(), 1u);
    EXPECT_EQ(w->rows()[0].startStop->text(), QString::fromUtf8("▶")) << "nothing runs before the connection";

    ASSERT_TRUE(connect(*m));
    ASSERT_TRUE(waitUntil([&] { return m->isForwardRunning("restored"); }, 30000));
    EXPECT_TRUE(waitUntil([&] { return w->rows()[0].startStop->text() == QString::fromUtf8("■"); }, 10000));
    EXPECT_EQ(dialog(m)->rows()[0].startStop->text(), QString::fromUtf8("■"));
    EXPECT_EQ(echoThrough(localPort, "restored"), "restored");

    const std::size_t n = toasts.size();
    w->rows()[0].startStop->click();
    ASSERT_TRUE(toastAfter(n));
    EXPECT_FALSE(m->isForwardRunning("restored"));
    EXPECT_TRUE(refusesConnections(localPort));
    EXPECT_TRUE(waitUntil([&] { return w->rows()[0].startStop->text() == QString::fromUtf8("▶"); }, 10000));
}

TEST_F(TunnelWidgetTest, AForwardThatCannotListenGivesAWarningWithTheReason) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    auto m = session("bad", d.port());
    ASSERT_TRUE(connect(*m));
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const QString takenPort = QString::number(taken.serverPort());
    struct Case {
        const char *what;
        QPushButton *(TunnelWidget::*mode)() const;
        QString localIP, localPort, targetPort;
        const char *reason;
    } cases[] = {
        {"a local port in use", &TunnelWidget::localModeButton, "127.0.0.1", takenPort, "22", "cannot listen"},
        {"an address not of this machine", &TunnelWidget::localModeButton, "192.0.2.77",
         QString::number(SshdFixture::freePort()), "22", "cannot listen"},
        {"a server port in use", &TunnelWidget::remoteModeButton, "127.0.0.1", "9", QString::number(d.port()),
         "refused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TunnelWidget *w = dialog(m);
        (w->*c.mode)()->click();
        w->localAddressField()->setText(c.localIP);
        fill(w, c.localPort, c.targetPort, "x");
        const std::size_t seen = toasts.size();
        w->forwardButton()->click();
        const auto shown = toastAfter(seen);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->kind, ToastKind::warning);
        EXPECT_TRUE(shown->text.startsWith(QString::fromUtf8("[x]:该隧道未能启动"))) << shown->text.toStdString();
        EXPECT_TRUE(shown->text.contains(c.reason)) << shown->text.toStdString();
        settle();
        EXPECT_EQ(toasts.size(), seen + 1) << "no success after the failure";
    }
    EXPECT_TRUE(waitUntil([&] { return m->forwards().empty(); }));
}

TEST_F(TunnelWidgetTest, TwoSessionsOfOneHostListTheSameRules) {
    auto first = session("shared");
    auto second = session("shared");
    TunnelWidget *a = dialog(first);
    fill(a, "4001", "22", "from the first");
    a->forwardButton()->click();
    ASSERT_TRUE(waitUntil([&] { return stored("shared").size() == 1; }));
    TunnelWidget *b = dialog(second);
    ASSERT_EQ(b->rows().size(), 1u);
    EXPECT_EQ(b->rows()[0].title->text(), "from the first");
    EXPECT_EQ(a->rows().size(), 1u);
    EXPECT_TRUE(dialog(session("another"))->showsEmpty());
}

TEST_F(TunnelWidgetTest, OpensAsTheBlurredDialogOverTheWindow) {
    QWidget window;
    window.resize(1000, 800);
    window.show();
    QDialog *shown = showTunnelDialog(session("h"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(waitUntil([&] { return shown->isVisible(); }));
    EXPECT_NE(shown->findChild<TunnelWidget *>(), nullptr);
    shown->close();
}

} // namespace
