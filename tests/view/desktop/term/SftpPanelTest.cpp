// The file manager panel on a live session against a loopback OpenSSH server:
// rows, menus and dialogs used as a user would, the remote folder checked on
// the disk itself.
#include "TermFixture.h"

#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "session/SshTestSupport.h"
#include "session/sftp/EditWatcher.h"
#include "session/sftp/FileManager.h"
#include "session/ssh/SftpChannel.h"
#include "session/term/TermModel.h"
#include "view/common/widget/Snackbar.h"
#include "view/desktop/term/TermPage.h"
#include "view/desktop/term/side/TermEditor.h"
#include "view/desktop/term/widget/sftp/SftpDeleteDialog.h"
#include "view/desktop/term/widget/sftp/SftpFileList.h"
#include "view/desktop/term/widget/sftp/SftpNameDialog.h"
#include "view/desktop/term/widget/sftp/SftpPermissionDialog.h"
#include "view/desktop/term/widget/sftp/SftpWidget.h"
#include "view/desktop/term/widget/sftp/SftpWidgetState.h"
#include "support/ConsoleCapture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

namespace tolvex::test {
namespace sftppanel {

constexpr int kLongWaitMs = 60000;

bool eventually(const std::function<bool()> &done) { return QTest::qWaitFor(done, kLongWaitMs); }

QCoro::Task<> awaitShot(OneShot<> shot) { co_await shot; }

// A folder of the test user's on the local disk, which the server lists.
class RemoteFolder {
public:
    RemoteFolder() : _dir(QStringLiteral("/tmp/tolvex-sftp-XXXXXX")) {
        const passwd *pw = getpwnam(SshdFixture::user().toLocal8Bit().constData());
        _uid = pw ? pw->pw_uid : 0;
        _gid = pw ? pw->pw_gid : 0;
        own(root());
    }
    QByteArray root() const { return QFile::encodeName(_dir.path()); }
    QByteArray at(const QByteArray &rel) const { return root() + '/' + rel; }
    void file(const QByteArray &rel, const QByteArray &content = "x", mode_t mode = 0644) const {
        const int fd = ::open(at(rel).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0) << rel.toStdString();
        EXPECT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
        own(at(rel));
        ::chmod(at(rel).constData(), mode);
    }
    void folder(const QByteArray &rel, mode_t mode = 0755) const {
        EXPECT_EQ(::mkdir(at(rel).constData(), mode), 0) << rel.toStdString();
        own(at(rel));
        ::chmod(at(rel).constData(), mode);
    }
    bool exists(const QByteArray &rel) const {
        struct stat st;
        return ::lstat(at(rel).constData(), &st) == 0;
    }
    mode_t mode(const QByteArray &rel) const {
        struct stat st {};
        ::lstat(at(rel).constData(), &st);
        return st.st_mode;
    }
    QByteArray read(const QByteArray &rel) const {
        QFile f(QFile::decodeName(at(rel)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private:
    void own(const QByteArray &path) const { EXPECT_EQ(::chown(path.constData(), _uid, _gid), 0); }
    QTemporaryDir _dir;
    uid_t _uid = 0;
    gid_t _gid = 0;
};

class SftpPanelTest : public TermFixture {
protected:
    void SetUp() override {
        TermFixture::SetUp();
        logic()->sessionEnvironment.pauses = {0, 0, 0};
        logic()->sessionEnvironment.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        logic()->sessionEnvironment.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
            co_return HostKeyDecision::AcceptOnce;
        };
        // The shell's working directory arrives while a test runs; following it is tested alone.
        runTask(find<ConfigServiceLogic>()->updateConfig("sftp_auto_follow", false));
        runTask(find<ConfigServiceLogic>()->updateConfig("sftp_download_path", downloads.path()));
        ToastRecorder::install([this](const ToastMessage &m) { toasts.push_back(m); });
        hooks = SftpWidget::defaultHooks();
    }
    void TearDown() override {
        Registry::remove<ToastPresenter>();
        delete window;
        for (const auto &key : std::vector<QString>(st().terms.keys())) {
            logic()->closeTerm(key);
        }
        st().transferQueue.clear();
        TermFixture::TearDown();
    }

    std::shared_ptr<TermModel> openSession(const QString &id) {
        auto h = makeHost(id, id, QStringLiteral("127.0.0.1"));
        h->port = sshd.port();
        h->username = SshdFixture::user();
        h->password = SshdFixture::password();
        runTask(find<HostServiceLogic>()->addHost(h));
        auto m = logic()->createTerm(find<HostServiceLogic>()->getHostById(id), PaneIndex::Main);
        EXPECT_TRUE(eventually([&] { return m->connectionState() == TermModel::Connected && m->sftp; }));
        return m;
    }
    // The panel on a live session, showing the remote folder.
    SftpWidget *openPanel() {
        session = openSession("a");
        window = new QWidget;
        window->resize(400, 800);
        panel = new SftpWidget(session, panelHooks(), window);
        panel->resize(400, 800);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QObject::connect(panel, &SftpWidget::dialogOpened, panel, [this](QWidget *c) { dialog = c; });
        show(remote.root());
        return panel;
    }
    void show(const QByteArray &folder) {
        now += 1000;
        panel->state()->navigateToFolder(folder, SftpWidgetState::Mode::Absolute);
        EXPECT_TRUE(eventually([&] { return !rows().empty() && panel->state()->path() == folder; }));
    }
    std::vector<QByteArray> rows() const {
        std::vector<QByteArray> out;
        for (const auto &f : panel->list()->items()) {
            out.push_back(f.name);
        }
        return out;
    }
    bool listed(const QByteArray &name) const {
        const auto r = rows();
        return std::find(r.begin(), r.end(), name) != r.end();
    }
    int rowOf(const QByteArray &name) const {
        const auto r = rows();
        const auto it = std::find(r.begin(), r.end(), name);
        return it == r.end() ? -1 : int(it - r.begin());
    }
    const FileItem &item(const QByteArray &name) const {
        return panel->list()->items().at(std::size_t(std::max(0, rowOf(name))));
    }
    QPoint rowCentre(int row) const { return panel->list()->rowRect(row).center(); }
    // Waits until the listing holds the name (or no longer does).
    bool showsSoon(const QByteArray &name, bool shown = true) {
        return eventually([&] { return listed(name) == shown && !rows().empty(); });
    }
    template <class D>
    D *openedDialog() {
        if (!eventually([&] { return dialog && qobject_cast<D *>(dialog.data()); })) {
            return nullptr;
        }
        return qobject_cast<D *>(dialog.data());
    }
    static bool dialogGone(QPointer<QWidget> d) {
        return eventually([&] { return !d || !d->isVisible(); });
    }
    bool toasted(const QString &title) const {
        return std::any_of(toasts.begin(), toasts.end(), [&](const ToastMessage &m) { return m.title == title; });
    }
    static Snackbar *snackbar() {
        for (QWidget *w : QApplication::allWidgets()) {
            if (auto *s = qobject_cast<Snackbar *>(w)) {
                return s;
            }
        }
        return nullptr;
    }
    static QString snackbarText() { return snackbar() ? snackbar()->text() : QString(); }

    SshdFixture sshd;
    RemoteFolder remote;
    QTemporaryDir downloads;
    qint64 now = 100000;
    std::shared_ptr<TermModel> session;
    QPointer<QWidget> window;
    SftpWidget *panel = nullptr;
    QPointer<QWidget> dialog;
    std::vector<ToastMessage> toasts;

    // What the panel runs for its later pieces and pickers, read when they run
    // so a test can replace one after the panel is built.
    SftpWidget::Hooks hooks;
    // The panel's watcher, made anew for each test (one may give its own waits before the panel opens).
    std::unique_ptr<EditWatcher> watcher = std::make_unique<EditWatcher>();

private:
    SftpWidget::Hooks panelHooks() {
        SftpWidget::Hooks h;
        h.editFile = [this](SftpWidget &w, const QByteArray &path, OpenWith type) { hooks.editFile(w, path, type); };
        h.uploadFolder = [this](SftpWidget &w, const QString &folder) { hooks.uploadFolder(w, folder); };
        h.downloadFolder = [this](SftpWidget &w, const QByteArray &folder) { hooks.downloadFolder(w, folder); };
        h.pickFiles = [this](QWidget *parent) { return hooks.pickFiles(parent); };
        h.pickFolder = [this](QWidget *parent) { return hooks.pickFolder(parent); };
        h.clock = [this] { return now; };
        h.watcher = watcher.get();
        return h;
    }
};

TEST_F(SftpPanelTest, ListsTheFolderInOrderWithTheServersNames) {
    REQUIRE_SSHD(sshd);
    remote.folder(".git");
    remote.folder("src");
    remote.file("b", QByteArray(1536, 'b'));
    remote.file("A");
    remote.file("z.txt", QByteArray(1023, 'z'));
    remote.file(".bashrc");
    remote.file("back\\slash");
    remote.file("new\nline");
    remote.file("\xff\xfe-bytes.pdf");
    openPanel();
    const std::vector<QByteArray> expected{
        ".", "..", ".git", "src", "A", "b", "back\\slash", "new\nline", "z.txt", "\xff\xfe-bytes.pdf", ".bashrc"};
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(item("src").type, "folder");
    EXPECT_EQ(item("..").type, "folder");
    EXPECT_EQ(item("z.txt").type, "text");
    EXPECT_EQ(item("z.txt").size, 1023);
    EXPECT_EQ(item("b").size, 1536);
    EXPECT_EQ(item("\xff\xfe-bytes.pdf").type, "pdf");
    EXPECT_EQ(item("\xff\xfe-bytes.pdf").displayName(), QStringLiteral("\uFFFD\uFFFD-bytes.pdf"));
    EXPECT_GT(item("A").modifiedSecs, 0);
    EXPECT_EQ(panel->pathField()->text(), QFile::decodeName(remote.root()));
    // Without an SFTP client the listing stays empty.
    session->sftp.reset();
    now += 1000;
    panel->state()->refreshFiles();
    EXPECT_TRUE(rows().empty());
}

// Every operation names the entry by the bytes the server listed: a backslash
// is no separator (the decoy back/slash must stay), a name that is not UTF-8
// or has a newline reaches the server unchanged, and -rf is a file.
TEST_F(SftpPanelTest, RenameAndDeleteActOnTheNamedEntryOnly) {
    REQUIRE_SSHD(sshd);
    remote.folder("back");
    remote.file("back/slash", "decoy");
    remote.file("keep", "other");
    const std::vector<QByteArray> names{"back\\slash", "new\nline", "\xff\xfe-bytes", "-rf", "it's"};
    for (const QByteArray &n : names) {
        remote.file(n, "content of " + n);
    }
    openPanel();
    int i = 0;
    for (const QByteArray &n : names) {
        SCOPED_TRACE(n.toStdString());
        ASSERT_TRUE(showsSoon(n));
        const QByteArray renamed = "renamed-" + QByteArray::number(++i);
        panel->runItemEntry(QStringLiteral("重命名"), item(n));
        auto *rename = openedDialog<SftpNameDialog>();
        ASSERT_TRUE(rename);
        EXPECT_EQ(rename->field()->placeholderText(), FileItem::shown(n));
        QPointer<QWidget> renameDialog(rename);
        rename->field()->setText(QString::fromLatin1(renamed));
        rename->okButton()->click();
        ASSERT_TRUE(dialogGone(renameDialog));
        ASSERT_TRUE(showsSoon(renamed));
        EXPECT_FALSE(remote.exists(n));
        EXPECT_EQ(remote.read(renamed), "content of " + n);

        // Renamed back, then deleted under its own name.
        panel->runItemEntry(QStringLiteral("重命名"), item(renamed));
        auto *back = openedDialog<SftpNameDialog>();
        ASSERT_TRUE(back);
        QPointer<QWidget> backDialog(back);
        back->field()->setText(QString()); // an empty name keeps the dialog open
        back->okButton()->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(backDialog && backDialog->isVisible());
        SftpNameDialog::closeDialogOf(back);
        ASSERT_TRUE(dialogGone(backDialog));
        ASSERT_EQ(::rename(remote.at(renamed).constData(), remote.at(n).constData()), 0);
        now += 1000;
        panel->state()->refreshFiles();
        ASSERT_TRUE(showsSoon(n));

        panel->runItemEntry(QStringLiteral("删除"), item(n));
        auto *del = openedDialog<SftpDeleteDialog>();
        ASSERT_TRUE(del);
        EXPECT_EQ(del->findChild<QLabel *>("question")->text(), "是否确定删除文件:" + FileItem::shown(remote.at(n)));
        QPointer<QWidget> delDialog(del);
        del->okButton()->click();
        ASSERT_TRUE(dialogGone(delDialog));
        ASSERT_TRUE(showsSoon(n, false));
        EXPECT_FALSE(remote.exists(n));
        EXPECT_EQ(remote.read("back/slash"), "decoy");
        EXPECT_EQ(remote.read("keep"), "other");
    }
}

TEST_F(SftpPanelTest, DeletesOnlyFoldersThatHoldNothing) {
    REQUIRE_SSHD(sshd);
    remote.folder("empty");
    remote.folder("full");
    remote.file("full/.hidden");
    openPanel();
    struct Case {
        QByteArray folder;
        bool removed;
    };
    for (const Case &c : {Case{"full", false}, Case{"empty", true}}) {
        SCOPED_TRACE(c.folder.toStdString());
        toasts.clear();
        panel->runItemEntry(QStringLiteral("删除"), item(c.folder));
        auto *del = openedDialog<SftpDeleteDialog>();
        ASSERT_TRUE(del);
        EXPECT_EQ(del->findChild<QLabel *>("question")->text(),
                  "是否确定删除目录:" + FileItem::shown(remote.at(c.folder)));
        QPointer<QWidget> d(del);
        del->okButton()->click();
        if (c.removed) {
            ASSERT_TRUE(dialogGone(d));
            ASSERT_TRUE(showsSoon(c.folder, false));
            EXPECT_FALSE(remote.exists(c.folder));
        } else {
            ASSERT_TRUE(eventually([&] { return toasted("删除失败"); }));
            EXPECT_EQ(toasts.back().text, "该目录下存在文件，无法直接删除");
            EXPECT_TRUE(d && d->isVisible()); // the dialog stays
            EXPECT_TRUE(remote.exists("full/.hidden"));
            SftpNameDialog::closeDialogOf(del);
            ASSERT_TRUE(dialogGone(d));
        }
    }
}

TEST_F(SftpPanelTest, PermissionDialogShowsTypeAndOctalAndKeepsTheSpecialBits) {
    REQUIRE_SSHD(sshd);
    remote.file("tool", "#!/bin/sh\n", 04755);
    remote.folder("shared", 02775);
    remote.folder("dir", 0755);
    remote.file("-rf", "x", 0600);
    openPanel();
    struct Case {
        QByteArray name;
        const char *type; // "" = no type line
        const char *octalBefore;
        std::vector<std::pair<int, int>> toggles; // section, bit
        mode_t expected;                          // 0 = not applied
    };
    const std::vector<Case> cases{
        {"tool", "普通文件", "755", {{1, 2}, {2, 2}}, 0104744}, // setuid stays
        {"shared", "目录", "775", {{1, 1}}, 042755},            // setgid stays
        {"dir", "目录", "755", {}, 0},
        {"-rf", "普通文件", "600", {{1, 0}}, 0100640},
        {"missing", "", "644", {}, 0}, // cannot be read
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        startDetached(panel->showPermissionEditor(remote.at(c.name)));
        auto *perm = openedDialog<SftpPermissionDialog>();
        ASSERT_TRUE(perm);
        if (*c.type) {
            ASSERT_TRUE(perm->typeLine());
            EXPECT_EQ(perm->typeLine()->text(), QStringLiteral("类型：") + QString::fromUtf8(c.type));
        } else {
            EXPECT_FALSE(perm->typeLine());
        }
        EXPECT_EQ(perm->octalLabel()->text(), QStringLiteral("当前权限：") + c.octalBefore);
        for (const auto &[section, bit] : c.toggles) {
            perm->box(section, bit)->click();
        }
        QPointer<QWidget> d(perm);
        if (!c.expected) {
            SftpNameDialog::closeDialogOf(perm);
            ASSERT_TRUE(dialogGone(d));
            dialog = nullptr;
            continue;
        }
        const QString octal = QString::number(c.expected & 0777, 8);
        EXPECT_EQ(perm->octalLabel()->text(), QStringLiteral("当前权限：") + octal);
        perm->okButton()->click();
        ASSERT_TRUE(dialogGone(d));
        dialog = nullptr;
        EXPECT_EQ(remote.mode(c.name), c.expected) << std::oct << remote.mode(c.name);
        EXPECT_EQ(snackbarText(), QStringLiteral("✅ 已修改权限为 ") + octal);
        EXPECT_EQ(snackbar()->title(), QString()) << "one line, no title";
    }
}

// A change the server refuses is reported as refused, once, with its reason.
TEST_F(SftpPanelTest, ARefusedPermissionChangeShowsOneFailureLine) {
    REQUIRE_SSHD(sshd);
    remote.file("theirs", "x", 0644);
    // Another user's (root's): the server's user may not change its mode.
    ASSERT_EQ(::chown(remote.at("theirs").constData(), 0, 0), 0);
    openPanel();
    startDetached(panel->showPermissionEditor(remote.at("theirs")));
    auto *perm = openedDialog<SftpPermissionDialog>();
    ASSERT_TRUE(perm);
    perm->box(2, 1)->click(); // others may write
    QPointer<QWidget> d(perm);
    perm->okButton()->click();
    ASSERT_TRUE(dialogGone(d));
    ASSERT_TRUE(eventually([] { return snackbar() != nullptr; }));
    QList<Snackbar *> bars;
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *s = qobject_cast<Snackbar *>(w)) {
            bars << s;
        }
    }
    ASSERT_EQ(bars.size(), 1);
    EXPECT_TRUE(bars[0]->text().startsWith(QStringLiteral("❌ 修改失败: "))) << bars[0]->text().toStdString();
    EXPECT_GT(bars[0]->text().size(), QStringLiteral("❌ 修改失败: ").size()) << "the reason follows";
    EXPECT_EQ(remote.mode("theirs") & 07777, 0644u);
}

TEST_F(SftpPanelTest, NavigationByRowsAndTheReloadThrottle) {
    REQUIRE_SSHD(sshd);
    remote.folder("src");
    remote.file("src/main.c");
    remote.file("top");
    openPanel();
    SftpFileList *list = panel->list();

    QTest::mouseClick(list, Qt::LeftButton, {}, rowCentre(rowOf("src")));
    ASSERT_TRUE(showsSoon("main.c"));
    EXPECT_EQ(panel->state()->path(), remote.at("src"));
    EXPECT_EQ(panel->pathField()->text(), QFile::decodeName(remote.at("src")));
    // Straight back up, within the throttle's time: another folder still loads.
    QTest::mouseClick(list, Qt::LeftButton, {}, rowCentre(rowOf("..")));
    ASSERT_TRUE(showsSoon("top"));
    EXPECT_EQ(panel->state()->path(), remote.root());
    // A file row does nothing.
    QTest::mouseClick(list, Qt::LeftButton, {}, rowCentre(rowOf("top")));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->state()->path(), remote.root());

    // Reloads of one folder: the second within 300 ms is dropped (the rows
    // stay), at 301 ms it runs and shows what changed.
    now += 1000;
    ASSERT_TRUE(panel->state()->refreshFiles());
    ASSERT_TRUE(showsSoon("top"));
    remote.file("new-file");
    now += 300;
    EXPECT_FALSE(panel->state()->refreshFiles());
    EXPECT_FALSE(rows().empty());
    now += 1;
    EXPECT_TRUE(panel->state()->refreshFiles());
    ASSERT_TRUE(showsSoon("new-file"));
    // The reload button and "." go through the same throttle.
    EXPECT_FALSE(panel->state()->refreshFiles());
    panel->refreshButton()->click();
    EXPECT_FALSE(rows().empty());

    // ".." in "/" reloads "/".
    now += 1000;
    panel->state()->navigateToFolder("/", SftpWidgetState::Mode::Absolute);
    ASSERT_TRUE(showsSoon("tmp"));
    now += 1000;
    QTest::mouseClick(list, Qt::LeftButton, {}, rowCentre(rowOf("..")));
    EXPECT_TRUE(rows().empty()); // reloading
    ASSERT_TRUE(showsSoon("tmp"));
    EXPECT_EQ(panel->state()->path(), "/");

    // The path field: an absolute text is the folder, a relative one a child.
    now += 1000;
    panel->pathField()->setText(QFile::decodeName(remote.root()));
    QTest::keyClick(panel->pathField(), Qt::Key_Return);
    ASSERT_TRUE(showsSoon("src"));
    panel->pathField()->setText("src");
    QTest::keyClick(panel->pathField(), Qt::Key_Return);
    ASSERT_TRUE(showsSoon("main.c"));
    EXPECT_EQ(panel->state()->path(), remote.at("src"));
}

// A listing that was asked for before another and answers after it (its
// connection was slow, then replaced) does not replace the newer one.
TEST_F(SftpPanelTest, OnlyTheNewestListingIsShown) {
    REQUIRE_SSHD(sshd);
    remote.folder("old");
    remote.file("old/from-old");
    remote.folder("new");
    remote.file("new/from-new");
    openPanel();
    auto other = openSession("b");
    // Holds the first connection's worker until released.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    const std::shared_ptr<SftpChannel> slow = session->sftp;
    auto held = slow->run([open](sftp_session) { open.wait(); });
    (void)held;
    struct Release {
        std::shared_ptr<std::promise<void>> gate;
        ~Release() {
            try {
                gate->set_value();
            } catch (const std::future_error &) {}
        }
    } release{gate};
    now += 1000;
    panel->state()->navigateToFolder(remote.at("old"), SftpWidgetState::Mode::Absolute);
    session->sftp = other->sftp; // as after a reconnect
    now += 1000;
    panel->state()->navigateToFolder(remote.at("new"), SftpWidgetState::Mode::Absolute);
    ASSERT_TRUE(showsSoon("from-new"));
    gate->set_value();
    // Runs on the slow worker after the old listing; its answer comes after that one's.
    runTask(awaitShot(slow->run([](sftp_session) {})));
    EXPECT_TRUE(listed("from-new"));
    EXPECT_FALSE(listed("from-old"));
}

TEST_F(SftpPanelTest, FollowsTheShellsDirectoryOnlyWhenTheSettingIsOn) {
    REQUIRE_SSHD(sshd);
    remote.folder("a");
    remote.file("a/in-a");
    remote.folder("b");
    remote.file("b/in-b");
    openPanel();
    std::vector<QByteArray> visited;
    session->sftpPathController.watch(panel, [&] { visited.push_back(session->sftpPathController()); });
    // The setting is read on each change: off, the panel stays; on, it goes.
    runTask(find<ConfigServiceLogic>()->updateConfig("sftp_auto_follow", false));
    session->currentDir.set(QFile::decodeName(remote.at("a")));
    runTask(find<ConfigServiceLogic>()->updateConfig("sftp_auto_follow", true));
    session->currentDir.set(QFile::decodeName(remote.at("b")));
    ASSERT_TRUE(showsSoon("in-b"));
    EXPECT_EQ(panel->state()->path(), remote.at("b"));
    EXPECT_EQ(visited, std::vector<QByteArray>{remote.at("b")});
}

TEST_F(SftpPanelTest, EachSessionKeepsItsFolderAndListing) {
    REQUIRE_SSHD(sshd);
    remote.folder("a");
    remote.file("a/in-a");
    openPanel();
    show(remote.at("a"));
    auto other = openSession("b");
    other->currentDir.set(QFile::decodeName(remote.root()));
    panel->setTermModel(other);
    // A session shown for the first time lists its own folder.
    EXPECT_EQ(panel->state()->path(), "/");
    ASSERT_TRUE(showsSoon("tmp"));
    now += 1000;
    panel->state()->navigateToFolder(remote.root(), SftpWidgetState::Mode::Absolute);
    ASSERT_TRUE(showsSoon("a"));
    panel->setTermModel(session);
    EXPECT_EQ(panel->state()->path(), remote.at("a"));
    EXPECT_TRUE(listed("in-a"));
    EXPECT_EQ(panel->pathField()->text(), QFile::decodeName(remote.at("a")));
    EXPECT_EQ(other->sftpPathController(), remote.root());
}

TEST_F(SftpPanelTest, MenusOpenOnASecondaryPressOnlyWithTheirEntries) {
    REQUIRE_SSHD(sshd);
    remote.folder("src");
    remote.file("back\\slash");
    openPanel();
    SftpFileList *list = panel->list();
    auto entriesOfOpenMenu = [&]() -> QStringList {
        if (!eventually([&] { return panel->openMenu() && panel->openMenu()->isVisible(); })) {
            return {};
        }
        QStringList out;
        for (QAction *a : panel->openMenu()->actions()) {
            out << a->text();
        }
        return out;
    };
    auto closeMenu = [&] {
        QPointer<QMenu> m = panel->openMenu();
        if (m) {
            m->close();
        }
        ASSERT_TRUE(eventually([&] { return !m; }));
    };
    const QStringList common{"新建文件夹",           "重命名",       "下载",     "在当前目录上传",
                             "在当前目录上传文件夹", "复制文件路径", "修改权限", "删除"};
    struct Case {
        const char *what;
        QPoint at;
        QStringList entries; // empty: no menu
        Qt::MouseButton button;
    };
    const QPoint blank(20, list->rowRect(int(rows().size()) - 1).bottom() + 30);
    list->setMinimumHeight(list->rowRect(int(rows().size())).bottom() + 100);
    QCoreApplication::processEvents();
    const std::vector<Case> cases{
        {"folder row", rowCentre(rowOf("src")), QStringList{"进入"} + common, Qt::RightButton},
        {"file row", rowCentre(rowOf("back\\slash")), QStringList{"打开/编辑(使用系统默认)", "使用内部编辑"} + common,
         Qt::RightButton},
        {"blank area",
         blank,
         {"新建文件夹", "在当前目录上传", "在当前目录上传文件夹", "复制文件路径"},
         Qt::RightButton},
        {"left click on a file row", rowCentre(rowOf("back\\slash")), {}, Qt::LeftButton},
        {"left click on the blank area", blank, {}, Qt::LeftButton},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTest::qWait(SftpFileList::kItemMenuHoldMs + 50); // the hold of the previous row menu has ended
        QTest::mousePress(list, c.button, {}, c.at);
        QTest::mouseRelease(list, c.button, {}, c.at);
        if (c.entries.isEmpty()) {
            QCoreApplication::processEvents();
            EXPECT_FALSE(panel->openMenu());
            continue;
        }
        EXPECT_EQ(entriesOfOpenMenu(), c.entries);
        EXPECT_EQ(panel->state()->menuPosition, c.at);
        closeMenu();
    }

    // Copying a path keeps the backslash of the name.
    panel->runItemEntry(QStringLiteral("复制文件路径"), item("back\\slash"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QFile::decodeName(remote.at("back\\slash")));
    panel->runBlankEntry(QStringLiteral("复制文件路径"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QFile::decodeName(remote.root()));
}

TEST_F(SftpPanelTest, NewFolderDialogMakesTheFolderAnEmptyNameOnlyCloses) {
    REQUIRE_SSHD(sshd);
    remote.file("seed");
    openPanel();
    for (const QString &name : {QString(), QStringLiteral("新目录")}) {
        panel->newFolderButton()->click();
        auto *d = openedDialog<SftpNameDialog>();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->field()->placeholderText(), "文件夹名称");
        QPointer<QWidget> guard(d);
        d->field()->setText(name);
        d->okButton()->click();
        ASSERT_TRUE(dialogGone(guard));
        dialog = nullptr;
    }
    ASSERT_TRUE(showsSoon(QStringLiteral("新目录").toUtf8()));
    EXPECT_TRUE(remote.exists(QStringLiteral("新目录").toUtf8()));
    EXPECT_EQ(QDir(QFile::decodeName(remote.root())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(SftpPanelTest, DroppedFilesUploadOneAfterAnotherAndDownloadsLandInTheDownloadFolder) {
    REQUIRE_SSHD(sshd);
    remote.file("\xff\xfe-remote.bin", QByteArray(300000, 'r'));
    openPanel();
    QTemporaryDir local;
    QStringList dropped;
    for (int i = 0; i < 3; ++i) {
        const QString path = local.filePath(QStringLiteral("up%1.bin").arg(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(200000 + i, char('a' + i)));
        f.close();
        dropped << path;
    }
    QDir().mkpath(local.filePath("folder"));
    QStringList foldersAsked;
    hooks.uploadFolder = [&](SftpWidget &, const QString &folder) { foldersAsked << folder; };
    // Each task joins the queue only after the one before it has finished.
    bool overlapped = false;
    st().transferQueue.watch(panel, [&] {
        const auto &q = st().transferQueue.items();
        for (std::size_t i = 0; i + 1 < q.size(); ++i) {
            overlapped = overlapped || q[i]->unfinished();
        }
    });
    bool finished = false;
    runTask([](SftpWidget *p, QStringList paths, bool *done) -> QCoro::Task<> {
        co_await p->handleDropped(paths);
        *done = true;
    }(panel, QStringList{dropped[0], local.filePath("folder"), local.filePath("nothing-here"), dropped[1], dropped[2]},
                                                             &finished));
    ASSERT_TRUE(finished);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(foldersAsked, QStringList{local.filePath("folder")});
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = "up" + QByteArray::number(i) + ".bin";
        EXPECT_EQ(remote.read(name), QByteArray(200000 + i, char('a' + i))) << name.toStdString();
    }
    ASSERT_TRUE(showsSoon("up2.bin")); // an upload into the folder shown reloads it

    panel->runItemEntry(QStringLiteral("下载"), item("\xff\xfe-remote.bin"));
    ASSERT_TRUE(eventually([&] {
        const auto &q = st().transferQueue.items();
        return !q.empty() && q.back()->status() == FileManager::Done;
    }));
    const QStringList got = QDir(downloads.path()).entryList(QDir::Files);
    ASSERT_EQ(got.size(), 1);
    QFile f(QDir(downloads.path()).filePath(got[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(300000, 'r'));
}

// A watched local copy written back into the folder shown: the listing shows
// the file as the server has it now, without a reload by hand.
TEST_F(SftpPanelTest, AWatchedEditWrittenBackIsListedAsTheServerNowHasIt) {
    REQUIRE_SSHD(sshd);
    remote.file("notes.txt", "old");
    remote.folder("elsewhere");
    // No settle wait before a write-back (a timer of 0 still lets the loop turn).
    EditWatcher::Timing noSettle;
    noSettle.settleMs = 0;
    watcher = std::make_unique<EditWatcher>(noSettle);
    openPanel();
    ASSERT_EQ(item("notes.txt").size, 3);
    QTemporaryDir copies;
    const QByteArray edited = "written back from the editor";
    auto watch = [&](const QString &name, const QByteArray &remotePath) {
        const QString local = copies.filePath(name);
        QFile f(local);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(edited);
        f.close();
        WatchFiles w;
        w.localPath = local;
        w.remotePath = QFile::decodeName(remotePath);
        w.termKey = session->termKey;
        w.type = OpenWith::BuiltInEditor;
        w.lastModified = QFileInfo(local).lastModified().addSecs(-10);
        st().watchList.append(w);
    };
    int listings = 0;
    session->sftpFiles.watch(panel, [&] { ++listings; });
    // An edit of a file in another folder leaves the listing alone.
    watch(QStringLiteral("other.txt"), remote.at("elsewhere/other.txt"));
    runTask(watcher->pass());
    ASSERT_TRUE(eventually([&] { return remote.read("elsewhere/other.txt") == edited; }));
    QTest::qWait(50);
    EXPECT_EQ(listings, 0);
    watch(QStringLiteral("notes.txt"), remote.at("notes.txt"));
    runTask(watcher->pass());
    EXPECT_TRUE(eventually([&] { return remote.read("notes.txt") == edited; }));
    EXPECT_TRUE(eventually([&] { return listed("notes.txt") && item("notes.txt").size == edited.size(); }))
        << item("notes.txt").size;
}

// Files that a desktop program is asked to open (QDesktopServices), recorded.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList paths;
public slots:
    void open(const QUrl &url) { paths << url.toLocalFile(); }
};

TermEditor *openEditor() {
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *e = qobject_cast<TermEditor *>(w)) {
            return e;
        }
    }
    return nullptr;
}

QByteArray localContent(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The two open entries through the panel's own hooks: 使用内部编辑 opens the
// built-in editor on the fetched copy, 打开/编辑 hands it to the desktop's
// program, and a file that is gone says 打开失败.
TEST_F(SftpPanelTest, OpeningAFileReachesTheEditorOrTheDefaultProgramAndAFailureIsShown) {
    REQUIRE_SSHD(sshd);
    remote.file("doc.txt", "remote text\n");
    remote.file("gone.txt", "soon gone");
    openPanel();
    OpenedFiles opened;

    panel->runItemEntry(QStringLiteral("打开/编辑(使用系统默认)"), item("doc.txt"));
    ASSERT_TRUE(eventually([&] { return !opened.paths.isEmpty(); }));
    EXPECT_EQ(opened.paths.size(), 1);
    EXPECT_EQ(QFileInfo(opened.paths.value(0)).fileName(), "doc.txt");
    EXPECT_EQ(localContent(opened.paths.value(0)), "remote text\n");
    EXPECT_EQ(openEditor(), nullptr);

    panel->runItemEntry(QStringLiteral("使用内部编辑"), item("doc.txt"));
    ASSERT_TRUE(eventually([&] { return openEditor() != nullptr; }));
    TermEditor *editor = openEditor();
    EXPECT_EQ(QFileInfo(editor->filePath).fileName(), "doc.txt");
    EXPECT_EQ(localContent(editor->filePath), "remote text\n");
    EXPECT_EQ(opened.paths.size(), 1); // the desktop program is not asked again
    // The editor's panel goes; the window under it stays.
    for (QWidget *w = editor; w; w = w->parentWidget()) {
        if (auto *panelDialog = qobject_cast<QDialog *>(w)) {
            panelDialog->close();
            delete panelDialog;
            break;
        }
    }
    ASSERT_EQ(openEditor(), nullptr);

    const FileItem gone = item("gone.txt");
    ASSERT_EQ(::unlink(remote.at("gone.txt").constData()), 0);
    toasts.clear();
    panel->runItemEntry(QStringLiteral("使用内部编辑"), gone);
    ASSERT_TRUE(eventually([&] { return toasted(QStringLiteral("打开失败")); }));
    EXPECT_EQ(toasts.front().kind, ToastKind::error);
    EXPECT_EQ(openEditor(), nullptr);
    EXPECT_EQ(opened.paths.size(), 1);
}

// Uploads from the picker land in the folder shown, not where the session began.
TEST_F(SftpPanelTest, PickedFilesUploadIntoTheFolderShown) {
    REQUIRE_SSHD(sshd);
    remote.folder("sub");
    remote.file("sub/seed");
    openPanel();
    show(remote.at("sub"));
    QTemporaryDir local;
    const QString picked = local.filePath("picked.bin");
    {
        QFile f(picked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("picked bytes");
    }
    int asked = 0;
    hooks.pickFiles = [&](QWidget *) {
        ++asked;
        return QStringList{picked};
    };
    ConsoleCapture console;
    panel->runBlankEntry(QStringLiteral("在当前目录上传"));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(eventually([&] { return remote.read("sub/picked.bin") == "picked bytes"; }));
    // One line per picked file.
    EXPECT_EQ(ConsoleCapture::lines().filter("Uploading file:"), QStringList{"Uploading file: " + picked});
    EXPECT_FALSE(remote.exists("picked.bin"));
    ASSERT_TRUE(showsSoon("picked.bin"));
}

// A remote step that fails says 操作失败 with the reason, and its dialog stays
// for another try.
TEST_F(SftpPanelTest, AFailedRenameIsReportedAndItsDialogStaysOpen) {
    REQUIRE_SSHD(sshd);
    remote.file("keep.txt", "kept");
    openPanel();
    panel->runItemEntry(QStringLiteral("重命名"), item("keep.txt"));
    auto *rename = openedDialog<SftpNameDialog>();
    ASSERT_TRUE(rename);
    QPointer<QWidget> guard(rename);
    rename->field()->setText(QStringLiteral("no-such-folder/x.txt"));
    toasts.clear();
    rename->okButton()->click();
    ASSERT_TRUE(eventually([&] { return toasted(QStringLiteral("操作失败")); }));
    EXPECT_EQ(toasts.front().kind, ToastKind::warning);
    EXPECT_FALSE(toasts.front().text.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(guard && guard->isVisible());
    EXPECT_EQ(remote.read("keep.txt"), "kept");
    if (guard) {
        SftpNameDialog::closeDialogOf(guard);
    }
}

// The folder entries through the panel's own hooks: the picked folder goes up
// into the folder shown, a remote folder comes down into the download folder.
TEST_F(SftpPanelTest, FoldersGoUpAndComeDownThroughThePanelsOwnHooks) {
    REQUIRE_SSHD(sshd);
    remote.folder("dest");
    remote.file("dest/seed");
    remote.folder("tree");
    remote.file("tree/inner.txt", "inner");
    openPanel();
    QTemporaryDir local;
    QDir().mkpath(local.filePath("mine/deep"));
    {
        QFile f(local.filePath("mine/deep/a.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("from here");
    }
    hooks.pickFolder = [&](QWidget *) { return local.filePath("mine"); };

    panel->runItemEntry(QStringLiteral("下载"), item("tree"));
    ASSERT_TRUE(eventually([&] { return localContent(QDir(downloads.path()).filePath("tree/inner.txt")) == "inner"; }));

    show(remote.at("dest"));
    panel->runBlankEntry(QStringLiteral("在当前目录上传文件夹"));
    ASSERT_TRUE(eventually([&] { return remote.read("dest/mine/deep/a.txt") == "from here"; }));
    ASSERT_TRUE(showsSoon("mine"));
    EXPECT_FALSE(remote.exists("mine"));
}

TEST_F(SftpPanelTest, TheTransferButtonCountsUnfinishedTasksOfAllSessions) {
    REQUIRE_SSHD(sshd);
    remote.file("seed");
    openPanel();
    EXPECT_FALSE(panel->badge()->isVisible());
    auto a = std::make_shared<FileManager>("/x/a", "/remote", nullptr, FileManager::Upload);
    auto b = std::make_shared<FileManager>("b", "/remote/b", nullptr, FileManager::Download);
    st().transferQueue.append(a);
    st().transferQueue.append(b);
    ASSERT_TRUE(eventually([&] { return panel->badge()->isVisible(); }));
    EXPECT_EQ(panel->badge()->text(), "2");
    a->status.set(FileManager::Done);
    EXPECT_EQ(panel->badge()->text(), "1");
    b->status.set(FileManager::Done);
    EXPECT_FALSE(panel->badge()->isVisible());

    // The button slides the transfer panel in and its close button out.
    panel->transferButton()->click();
    ASSERT_TRUE(eventually([&] {
        return panel->transferPanel()->isVisible() &&
               panel->transferPanel()->geometry().bottom() == panel->height() - 1;
    }));
    panel->transferButton()->click();
    ASSERT_TRUE(eventually([&] { return !panel->transferPanel()->isVisible(); }));
}

} // namespace sftppanel
} // namespace tolvex::test

#include "SftpPanelTest.moc"
