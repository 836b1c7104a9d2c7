#include "view/desktop/term/term_widget/TermViewFixture.h"

#include "core/logic/stores/highlight/HighlightServiceLogic.h"
#include "emulator/core/CellEncoding.h"
#include "view/desktop/setting/HighlightSettingsPage.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QUuid>

using namespace tolvex;
using namespace tolvex::test;

namespace {

class HighlightSettingsPageTest : public TermViewFixture {
protected:
    static bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000); }
    HighlightSettingsPage *page() {
        _page = std::make_unique<HighlightSettingsPage>();
        return _page.get();
    }
    void TearDown() override {
        _page.reset();
        TermViewFixture::TearDown();
    }
    const std::vector<std::shared_ptr<HighlightModel>> &rules() { return find<HighlightState>()->highlights.items(); }
    static void type(HighlightRuleDialog *d, const QString &name, const QString &regex, const QString &color) {
        d->nameField()->setText(name);
        d->regexField()->setText(regex);
        d->colorField()->setText(color);
    }
    static QAction *menuEntry(const HighlightSettingsPage::Row &row, const QString &value) {
        for (QAction *a : row.menu->menu()->actions()) {
            if (a->data().toString() == value) {
                return a;
            }
        }
        return nullptr;
    }
    int rowOf(HighlightSettingsPage *p, const QString &name) {
        for (std::size_t i = 0; i < p->rows().size(); ++i) {
            if (p->rows()[i].title->text() == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    std::unique_ptr<HighlightSettingsPage> _page;
};

TEST_F(HighlightSettingsPageTest, DotsTakeTheRulesColourOrGrey) {
    struct Case {
        const char *text;
        QColor dot;
    } cases[] = {
        {"#FF5733", QColor(0xFF, 0x57, 0x33)},
        {"#F53", QColor(0xFF, 0x55, 0x33)},
        {"55A9D3", QColor(0x55, 0xA9, 0xD3)},
        {"80FF5733", QColor(0xFF, 0x57, 0x33, 0x80)},
        {"red", QColor(Qt::gray)},
        {"#12345", QColor(Qt::gray)},
        {"", QColor(Qt::gray)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HighlightSettingsPage::dotColor(c.text).rgba(), c.dot.rgba()) << c.text;
    }
    runTask(find<HighlightServiceLogic>()->addHighlight([] {
        auto r = std::make_shared<HighlightModel>();
        r->id = "zz";
        r->name = "half";
        r->color = "80FF5733";
        return r;
    }()));
    HighlightSettingsPage *p = page();
    const int i = rowOf(p, "half");
    ASSERT_GE(i, 0);
    const QImage dot = p->rows()[i].dot->pixmap().toImage();
    EXPECT_EQ(dot.pixelColor(10, 10).alpha(), 0x80);
    EXPECT_EQ(dot.pixelColor(10, 10).red(), 0xFF);
}

TEST_F(HighlightSettingsPageTest, AddEditAndDeleteChangeTheStoredRules) {
    HighlightSettingsPage *p = page();
    const std::size_t before = rules().size();
    ASSERT_EQ(p->rows().size(), before);

    // Cancelling stores nothing.
    HighlightRuleDialog *d = p->showAddDialog();
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("添加高亮"));
    type(d, "x", "x", "#000");
    d->cancelButton()->click();
    settle();
    EXPECT_EQ(rules().size(), before);

    d = p->showAddDialog();
    type(d, "errors", "err(or)?", "#FF0000");
    d->confirmButton()->click();
    ASSERT_TRUE(waitFor([&] { return rules().size() == before + 1; }));
    const int at = rowOf(p, "errors");
    ASSERT_GE(at, 0);
    const std::shared_ptr<HighlightModel> added = p->rows()[at].rule;
    EXPECT_EQ(p->rows()[at].subtitle->text(), "err(or)?");
    EXPECT_EQ(QUuid::fromString(added->id).version(), QUuid::Random);
    const DateTime created = added->createdAt;

    // Edit keeps the id, the creation time and the place in the list; nothing is validated.
    menuEntry(p->rows()[at], "edit")->trigger();
    d = p->findChild<HighlightRuleDialog *>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("编辑高亮"));
    EXPECT_EQ(d->regexField()->text(), "err(or)?");
    type(d, "", "(", "red");
    d->confirmButton()->click();
    ASSERT_TRUE(waitFor([&] { return !p->rows().empty() && p->rows()[at].subtitle->text() == "("; }));
    EXPECT_EQ(rules().size(), before + 1);
    const auto &edited = p->rows()[at].rule;
    EXPECT_EQ(edited->id, added->id);
    EXPECT_EQ(edited->createdAt, created);
    EXPECT_EQ(edited->name, "");
    EXPECT_EQ(edited->color, "red");

    menuEntry(p->rows()[at], "delete")->trigger();
    ASSERT_TRUE(waitFor([&] { return rules().size() == before; }));
    EXPECT_EQ(p->rows().size(), before);
    for (const auto &r : rules()) {
        EXPECT_NE(r->id, added->id);
    }
}

TEST_F(HighlightSettingsPageTest, ALiveViewRecoloursWhenTheRulesChange) {
    for (const auto &r : std::vector(rules())) {
        runTask(find<HighlightServiceLogic>()->deleteHighlight(r->id));
    }
    auto s = addSession();
    TermWidget *w = showView();
    s->terminal->write(U"boot failed: disk\r\n");
    logic->dataWrittenController->add({});
    settle();
    const emu::BufferLine &line = *s->terminal->buffer().lines().get(0);
    const std::uint32_t plain = line.getForeground(5);
    HighlightSettingsPage *p = page();

    HighlightRuleDialog *d = p->showAddDialog();
    type(d, "fail", "failed", "#FF0000");
    d->confirmButton()->click();
    // No new output: the rule change alone recolours what is on screen.
    ASSERT_TRUE(waitFor([&] { return line.getForeground(5) == emu::CellColor::rgb(0xFF, 0, 0); }));
    EXPECT_EQ(line.getForeground(10), emu::CellColor::rgb(0xFF, 0, 0));
    EXPECT_EQ(line.getForeground(0), plain);
    EXPECT_EQ(line.getForeground(12), plain);

    ASSERT_EQ(p->rows().size(), 1u);
    menuEntry(p->rows()[0], "edit")->trigger();
    d = p->findChild<HighlightRuleDialog *>();
    ASSERT_NE(d, nullptr);
    d->colorField()->setText("#00FF00");
    d->confirmButton()->click();
    ASSERT_TRUE(waitFor([&] { return line.getForeground(5) == emu::CellColor::rgb(0, 0xFF, 0); }));

    // After delete, new output of the word is left as the program wrote it.
    menuEntry(p->rows()[0], "delete")->trigger();
    ASSERT_TRUE(waitFor([&] { return rules().empty(); }));
    s->terminal->write(U"boot failed again\r\n");
    logic->dataWrittenController->add({});
    settle();
    w->terminalView()->viewport()->repaint();
    settle();
    const emu::BufferLine &next = *s->terminal->buffer().lines().get(1);
    EXPECT_EQ(next.getForeground(5), plain);
}

TEST_F(HighlightSettingsPageTest, OpensAsTheBlurredDialogOverTheWindow) {
    QWidget window;
    window.resize(1000, 800);
    window.show();
    QDialog *shown = showHighlightSettings();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(waitFor([&] { return shown->isVisible(); }));
    EXPECT_NE(shown->findChild<HighlightSettingsPage *>(), nullptr);
    shown->close();
}

} // namespace
