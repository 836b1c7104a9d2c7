#include "support/OwnerOnlyTree.h"
#include "support/StoreFixture.h"

#include "core/common/util/Task.h"
#include "emulator/Oracles.h"
#include "emulator/core/Terminal.h"
#include "session/SshTestSupport.h"
#include "core/logic/term/TermRecorder.h"
#include "session/term/TermModel.h"
#include "view/desktop/term/side/TermLog.h"

#include <QDir>
#include <QListWidget>
#include <QTest>

using namespace tolvex;
using namespace tolvex::test;

namespace {

// A session of a host on the loopback sshd, recorded by the session itself,
// in the stores' temporary home (so the recordings go to its documents folder).
class TermLogLiveTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        env.pauses = {0, 0, 0};
        env.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        env.prompts.verifyHostKey = acceptOnce();
    }
    void TearDown() override {
        viewer.reset();
        model.reset();
        StoreFixture::TearDown();
    }
    static QString screen(TermModel &m) { return QString::fromStdString(m.terminal->buffer().getTextUtf8()); }

    TermEnvironment env;
    DataWrittenController sink;
    std::shared_ptr<TermModel> model;
    std::unique_ptr<TermLog> viewer;
};

TEST_F(TermLogLiveTest, ASessionsRecordingReplaysToTheScreenTmuxShows) {
    ASSERT_TRUE(emu::test::tmuxAvailable()) << "tmux is the reference screen";
    SshdFixture d;
    REQUIRE_SSHD(d);
    auto h = makeHost("rec", "rec", QStringLiteral("127.0.0.1"));
    h->port = d.port();
    h->username = SshdFixture::user();
    h->password = SshdFixture::password();
    h->encoding = QStringLiteral("utf-8");
    // The data folder's own known hosts, and a recordings folder that an
    // earlier version left open to others.
    env.knownHostsPath.clear();
    env.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
        co_return HostKeyDecision::AcceptAndStore;
    };
    const QString data = QDir(home->documents()).filePath("TolvexPro");
    ASSERT_TRUE(QDir().mkpath(QDir(data).filePath("TermLogs")));
    ASSERT_TRUE(QFile::setPermissions(QDir(data).filePath("TermLogs"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther));
    model = std::make_shared<TermModel>(std::make_shared<emu::Terminal>(1000), h, "key&&rec", nullptr, env);
    startDetached(model->reConnect(&sink));
    ASSERT_TRUE(waitUntil([&] { return model->connectionState() == TermModel::Connected && model->session; }, 60000))
        << screen(*model).toStdString();

    model->startTermLog();
    ASSERT_TRUE(waitUntil([&] { return model->recorder && model->recorder->isOpen(); }, 30000));
    const QString file = model->recorder->filePath();
    model->terminal->textInput(U"printf '\\033[1;32m%s\\033[0m \\344\\270\\255\\n' green; ls -a / | head -3; "
                               U"printf 'a\\tb\\rX\\n'\r");
    // The tab and the carriage return as the screen shows them.
    ASSERT_TRUE(waitUntil(
        [&] { return screen(*model).contains(QString::fromUtf8("green 中")) && screen(*model).contains("X       b"); },
        30000))
        << screen(*model).toStdString();
    runTask(model->stopTermLog());

    // What the session and its recording left is the owner's alone.
    const TreeModes modes = treeModes(data);
    EXPECT_TRUE(modes.open.isEmpty()) << modes.listing.join('\n').toStdString();
    for (const QString &name :
         {QStringLiteral("TermLogs/"), "TermLogs/" + QFileInfo(file).fileName(), QStringLiteral("known_hosts")}) {
        EXPECT_TRUE(modes.has(name)) << name.toStdString() << "\n" << modes.listing.join('\n').toStdString();
    }

    viewer = std::make_unique<TermLog>();
    viewer->resize(1000, 480);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    ASSERT_EQ(viewer->files(), QStringList{file});
    const QRect r = viewer->list()->visualItemRect(viewer->list()->item(0));
    QTest::mouseClick(viewer->list()->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(viewer->shownName(), QFileInfo(file).fileName());

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string bytes = f.readAll().toStdString();
    emu::Terminal &t = viewer->terminal();
    const std::vector<emu::test::Screen> tmux = emu::test::runTmux({{"session", bytes, t.width(), t.height()}});
    ASSERT_TRUE(tmux[0].ok);
    emu::test::Screen ours;
    for (int row = 0; row < t.height(); ++row) {
        std::string text = t.buffer().screenLine(row).toUtf8();
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        ours.rows.push_back(text);
    }
    ours.cursorX = t.buffer().cursorX();
    ours.cursorY = t.buffer().cursorY();
    EXPECT_EQ(ours, tmux[0]) << "ours:\n" << ours.text() << "\ntmux:\n" << tmux[0].text();
    EXPECT_NE(ours.text().find("green 中"), std::string::npos) << ours.text();
}

} // namespace
