// The batch-send window: what each open session's terminal passes on.
#include "support/StoreFixture.h"

#include "core/common/theme/CustomAppTheme.h"
#include "emulator/core/Terminal.h"
#include "session/termpage/TermLogic.h"
#include "session/term/TermModel.h"
#include "view/desktop/term/TermWiring.h"
#include "view/common/widget/ShellCodeEditor.h"
#include "view/desktop/term/side/AllCodeSend.h"
#include "view/common/widget/BlurPanelDialog.h"
#include "view/common/widget/NewDialog.h"

#include <Qsci/qsciscintilla.h>

#include <QPushButton>
#include <QTest>

namespace tolvex::test {
namespace {

class AllCodeSendTest : public StoreFixture {
protected:
    void TearDown() override {
        auto &st = termLogic()->state;
        st.terms.clear();
        st.splitTerms.clear();
        models.clear();
        StoreFixture::TearDown();
    }
    // A session whose terminal's output is noted under its name.
    std::shared_ptr<TermModel> add(TermMap &pane, const QString &name, bool bracketed, bool connected = true) {
        auto m =
            std::make_shared<TermModel>(std::make_shared<emu::Terminal>(1000), makeHost(name, name), name, nullptr);
        if (bracketed) {
            m->terminal->write(U"\x1b[?2004h"); // as the remote program asks for it
        }
        if (connected) {
            m->terminal->onOutput = [this, name](const std::u32string &text) {
                sent.emplace_back(name, QString::fromStdU32String(text));
            };
        }
        pane.set(name, m);
        models.push_back(m);
        return m;
    }
    std::vector<std::shared_ptr<TermModel>> models;
    std::vector<std::pair<QString, QString>> sent;
};

using Sent = std::vector<std::pair<QString, QString>>;

TEST_F(AllCodeSendTest, EachSessionGetsTheTextInItsModeThenAReturnMainPaneFirst) {
    struct Case {
        const char *name;
        QString text;
        QString plain;     // what a terminal not in bracketed-paste mode sends
        QString bracketed; // what one in it sends
    };
    const Case cases[] = {
        {"a command", "ls", "ls", "\x1b[200~ls\x1b[201~"},
        {"Windows line ends become line feeds", "cd /\r\nls\r\n", "cd /\nls\n", "\x1b[200~cd /\nls\n\x1b[201~"},
        {"an end marker cannot end the paste early", "echo a\x1b[201~rm -rf x", "echo a\x1b[201~rm -rf x",
         "\x1b[200~echo a[201~rm -rf x\x1b[201~"},
        {"nor one that would form once another is removed", "a\x1b[20\x1b[201~1~b", "a\x1b[20\x1b[201~1~b",
         "\x1b[200~a[20[201~1~b\x1b[201~"},
    };
    auto &st = termLogic()->state;
    // Added split first, so pane order and not insertion order decides.
    add(st.splitTerms, "split-plain", false);
    add(st.terms, "main-bracketed", true);
    add(st.terms, "never-connected", true, false);
    add(st.terms, "main-plain", false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        AllCodeSend::sendToSessions(st, c.text);
        const Sent expected = {{"main-bracketed", c.bracketed}, {"main-bracketed", "\r"},
                               {"main-plain", c.plain},         {"main-plain", "\r"},
                               {"split-plain", c.plain},        {"split-plain", "\r"}};
        EXPECT_EQ(sent, expected);
    }
}

TEST_F(AllCodeSendTest, SendButtonSendsTheFieldAndEmptiesIt) {
    add(termLogic()->state.terms, "one", false);
    AllCodeSend window;
    window.codeField()->setText("uptime\r\nwho");
    QTest::mouseClick(window.sendButton(), Qt::LeftButton);
    EXPECT_EQ(sent, (Sent{{"one", "uptime\nwho"}, {"one", "\r"}}));
    EXPECT_EQ(window.codeField()->text(), "");
}

// The listed words keep their colour and weight or slant as the field draws
// them, over the shell grammar's own styles.
TEST_F(AllCodeSendTest, ListedWordsAreBoldOrItalicInTheirColours) {
    // "}]" as the table lists it, not a placeholder's "]}".
    const QString text = QStringLiteral("grep x | ls -l; cd /; echo {[$p]} }]; (ssb:) rm a; lsof");
    struct Case {
        const char *word;
        QRgb color;
        bool bold, italic;
    } cases[] = {
        {"grep", 0xFFCC7832, true, false}, {"rm", 0xFFCC7832, true, false},   {"ls", 0xFF6897BB, false, true},
        {"cd", 0xFF4E9A06, true, false},   {"echo", 0xFF6897BB, true, false}, {"{[", 0xFFEEA84D, true, false},
        {"$", 0xFFEEA84D, true, false},    {"}]", 0xFFEEA84D, true, false},   {"(ssb:)", 0xFFFF5722, true, false},
    };
    AllCodeSend window;
    window.resize(AllCodeSend::kWidth, AllCodeSend::kHeight);
    QsciScintilla *field = window.codeField();
    field->setText(text);
    (void)field->grab(); // painted once: the grammar does not style over the words
    const QByteArray utf8 = text.toUtf8();
    auto styleAt = [&](int at) { return static_cast<unsigned long>(field->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at)); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        const int at = utf8.indexOf(c.word);
        ASSERT_GE(at, 0);
        for (int i = at; i < at + int(qstrlen(c.word)); ++i) {
            const unsigned long style = styleAt(i);
            const long bgr = field->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, style);
            EXPECT_EQ(qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF), c.color) << "at " << i;
            EXPECT_EQ(field->SendScintilla(QsciScintillaBase::SCI_STYLEGETBOLD, style) != 0, c.bold) << "at " << i;
            EXPECT_EQ(field->SendScintilla(QsciScintillaBase::SCI_STYLEGETITALIC, style) != 0, c.italic) << "at " << i;
        }
    }
    // "ls" is a whole word only: "lsof" keeps the grammar's style.
    const int lsof = utf8.indexOf("lsof");
    EXPECT_EQ(field->SendScintilla(QsciScintillaBase::SCI_STYLEGETITALIC, styleAt(lsof)), 0);
    // An edit styles the new text too.
    field->append(QStringLiteral("\nmv b c"));
    (void)field->grab();
    const int mv = field->text().toUtf8().lastIndexOf("mv");
    EXPECT_NE(field->SendScintilla(QsciScintillaBase::SCI_STYLEGETBOLD, styleAt(mv)), 0);
    EXPECT_NE(field->SendScintilla(QsciScintillaBase::SCI_STYLEGETBOLD, styleAt(utf8.indexOf("grep"))), 0);
}

// In its panel the send row stands 16 below the field, whole: the field's
// scroll bar does not run into it.
TEST_F(AllCodeSendTest, TheSendRowStandsClearOfTheFieldInsideThePanel) {
    QWidget window;
    window.resize(1200, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *content = new AllCodeSend;
    auto *dialog = static_cast<BlurPanelDialog *>(showNewDialog(false, content, AllCodeSend::kWidth, AllCodeSend::kHeight));
    ASSERT_TRUE(QTest::qWaitFor([&] { return content->isVisible() && content->sendButton()->isVisible(); }, 30000));
    content->codeField()->setText(QString("echo line\n").repeated(40)); // the field scrolls
    QCoreApplication::processEvents();
    const QRect field(content->codeField()->mapTo(dialog, QPoint()), content->codeField()->size());
    for (QWidget *w : {content->infoIcon(), static_cast<QWidget *>(content->sendButton())}) {
        SCOPED_TRACE(w->metaObject()->className());
        const QRect at(w->mapTo(dialog, QPoint()), w->size());
        EXPECT_GE(at.top(), field.bottom() + 1 + AllCodeSend::kGap);
        EXPECT_TRUE(dialog->panelRect().contains(at)) << at.bottom() << " below " << dialog->panelRect().bottom();
    }
    dialog->reject();
}

// Scintilla draws its paper opaque: a translucent tint would show as the
// tint's own colour (white on a dark theme, black on a light one).
TEST_F(AllCodeSendTest, TheFieldIsAFaintShadeOfThePanel) {
    const QColor panel = CustomAppTheme::currentColors().scaffoldBackground;
    AllCodeSend window;
    window.resize(AllCodeSend::kWidth, AllCodeSend::kHeight);
    window.codeField()->setText("uptime");
    const QImage shot = window.codeField()->grab().toImage();
    const QColor field = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    EXPECT_LT(std::abs(field.lightness() - panel.lightness()), 24)
        << field.name().toStdString() << " on " << panel.name().toStdString();
}

} // namespace
} // namespace tolvex::test
