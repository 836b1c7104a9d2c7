#include "support/QtTestCase.h"

#include "core/common/registry/Registry.h"
#include "core/logic/pages/ai/AiLogic.h"
#include "view/desktop/home/AiPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <memory>

using namespace tolvex;

class AiPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window;
    AiPage *page = nullptr;

    AiLogic *ai() { return Registry::find<AiLogic>(); }
    void enter(const QString &text) {
        page->input()->setText(text);
        QTest::keyClick(page->input(), Qt::Key_Return);
    }
    // Where the bubble sits in its row: -1 at the left edge, 1 at the right.
    int side(std::size_t i) {
        const QRect b = page->bubble(i)->geometry();
        const int w = page->row(i)->width();
        if (b.left() <= 1) {
            return b.right() >= w - 2 ? 0 : -1;
        }
        return b.right() >= w - 2 ? 1 : 0;
    }

private slots:
    void init() {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        page = new AiPage(window.get());
        page->setGeometry(0, 0, 380, 660);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() {
        window.reset();
        Registry::instance().clear();
    }

    void startsWithTheGreetingAtTheLeft() {
        QCOMPARE(page->rows(), std::size_t(1));
        QVERIFY(page->bubble(0)->text().contains(QStringLiteral("欢迎使用 Tolvex 大模型！")));
        QCOMPARE(page->row(0)->property("role").toString(), QStringLiteral("ai"));
        QCOMPARE(side(0), -1);
        QCOMPARE(page->input()->placeholderText(), QStringLiteral("请输入您的问题"));
    }

    void enterSubmits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("fieldAfter");
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("blanks") << QStringLiteral("  \t ") << false << QStringLiteral("  \t ");
        QTest::newRow("blanks around") << QStringLiteral("  df -h ") << true << QString();
        QTest::newRow("plain") << QStringLiteral("查看内存") << true << QString();
    }
    void enterSubmits() {
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        QFETCH(QString, fieldAfter);
        enter(typed);
        QCOMPARE(page->input()->text(), fieldAfter);
        const auto &messages = ai()->state.messages;
        QCOMPARE(messages.size(), sent ? std::size_t(3) : std::size_t(1));
        QCOMPARE(ai()->state.panelVisible.value(), sent);
        if (sent) {
            QCOMPARE(messages.at(1).text, typed); // as typed, not trimmed
            QCOMPARE(page->rows(), std::size_t(3));
            QCOMPARE(page->row(1)->property("role").toString(), QStringLiteral("user"));
            QTRY_COMPARE(side(1), 1);
            QCOMPARE(side(2), -1);
        }
    }

    void answersAreMarkdown() {
        enter(QStringLiteral("怎么列出文件"));
        ai()->state.messages.update([](std::vector<AiMessage> &m) {
            m.back().text = QStringLiteral("用 `ls`：\n\n```\nls -la /etc\n```\n\n- 一\n- 二\n\n") +
                            QString(40, QLatin1Char('x')) + QStringLiteral(" 很长的一行说明文字").repeated(12);
        });
        QLabel *bubble = page->bubble(2);
        const QString html = bubble->text();
        QVERIFY2(html.contains(QStringLiteral("<code>ls</code>")), qPrintable(html));
        QVERIFY(html.contains(QStringLiteral("<pre")));
        QVERIFY(html.contains(QStringLiteral("<li>")));
        QCOMPARE(bubble->textFormat(), Qt::RichText);
        QVERIFY(bubble->textInteractionFlags() & Qt::TextSelectableByMouse);
        // A long answer wraps inside the list instead of widening it.
        QTRY_VERIFY(bubble->width() <= page->list()->viewport()->width());
        QVERIFY(bubble->width() <= qRound(window->width() * AiPage::kBubbleShare));
        QVERIFY(bubble->width() > 200);
    }

    // A fenced block shows its code whatever its info string says, as a
    // preformatted block, and can be selected like the rest of the answer.
    void fencedBlocksShowTheirCodeWithAnyInfoString_data() {
        QTest::addColumn<QString>("fence");
        QTest::newRow("none") << QStringLiteral("```");
        QTest::newRow("sh") << QStringLiteral("```sh");
        QTest::newRow("attributes") << QStringLiteral("```bash {.line-numbers}");
        QTest::newRow("tildes") << QStringLiteral("~~~ c++");
    }
    void fencedBlocksShowTheirCodeWithAnyInfoString() {
        QFETCH(QString, fence);
        enter(QStringLiteral("看内核"));
        const QString close = fence.left(3);
        ai()->state.messages.update([&](std::vector<AiMessage> &m) {
            m.back().text = QStringLiteral("运行：\n\n") + fence + QStringLiteral("\nuname -a\nid\n") + close +
                            QStringLiteral("\n\n就这样。");
        });
        QLabel *bubble = page->bubble(2);
        QTextDocument doc;
        doc.setHtml(bubble->text());
        QStringList lines = doc.toPlainText().split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QStringLiteral("uname -a")) && lines.contains(QStringLiteral("id")),
                 qPrintable(doc.toPlainText()));
        QVERIFY(doc.toPlainText().contains(QStringLiteral("就这样。")));
        const QTextBlock code = doc.find(QStringLiteral("uname -a")).block();
        QVERIFY(code.isValid());
        // Fixed pitch is the <pre> block's (Qt picks a fixed family for it); which
        // font that becomes is the machine's, so the block is what is checked.
        static const QRegularExpression pre(QStringLiteral("<pre[^>]*><code[^>]*>uname -a\nid\n</code></pre>"));
        QVERIFY2(pre.match(bubble->text()).hasMatch(), qPrintable(bubble->text()));
        QVERIFY(code.blockFormat().nonBreakableLines());
        QVERIFY(bubble->textInteractionFlags() & Qt::TextSelectableByMouse);
        bubble->setSelection(0, static_cast<int>(doc.toPlainText().size()));
        QVERIFY2(bubble->selectedText().contains(QStringLiteral("uname -a")), qPrintable(bubble->selectedText()));
    }

    void anEventScrollsToTheEnd() {
        for (int i = 0; i < 8; ++i) {
            enter(QStringLiteral("问题 %1").arg(i));
        }
        QScrollBar *bar = page->list()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(0);
        ai()->_scrollToBottom();
        QCOMPARE(bar->value(), 0); // not at once: 100 ms later, animated
        QTRY_COMPARE(bar->value(), bar->maximum());

        // Out of sight the list jumps; nothing animates.
        page->hide();
        bar->setValue(0);
        ai()->_scrollToBottom();
        QTRY_COMPARE(bar->value(), bar->maximum());
        QCOMPARE(page->findChild<QVariantAnimation *>()->state(), QAbstractAnimation::Stopped);
    }
};

TOLVEX_QTEST_CLASS(AiPageTest)
#include "AiPageTest.moc"
