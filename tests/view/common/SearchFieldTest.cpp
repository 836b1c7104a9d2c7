#include "view/common/SearchField.h"

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tolvex {
namespace {

// The clear button as the user sees it: the tool button the field shows for it.
QToolButton *buttonOf(QLineEdit &edit, QAction *action) {
    for (QToolButton *b : edit.findChildren<QToolButton *>()) {
        if (b->defaultAction() == action) {
            return b;
        }
    }
    return nullptr;
}

TEST(SearchFieldTest, ClearButtonShowsOnlyWithTextAndClearsAsTheUserWould) {
    QLineEdit edit;
    edit.setText(QStringLiteral("web"));
    QAction *clear = SearchField::addClearButton(&edit, Qt::gray);
    edit.resize(300, 30);
    edit.show();
    QToolButton *button = buttonOf(edit, clear);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(clear->isVisible()) << "a field that starts with text offers to clear it";

    QSignalSpy edited(&edit, &QLineEdit::textEdited);
    QSignalSpy changed(&edit, &QLineEdit::textChanged);
    button->click();
    EXPECT_EQ(edit.text(), QString());
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).toString(), QString());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(clear->isVisible());

    // Nothing to clear: no signal at all.
    clear->trigger();
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(changed.count(), 1);

    edit.setText(QStringLiteral("db"));
    EXPECT_TRUE(clear->isVisible());
    edit.setText(QString());
    EXPECT_FALSE(clear->isVisible());
}

TEST(SearchFieldTest, IconsSitAtTheirEndsOfTheField) {
    QLineEdit edit;
    QAction *search = SearchField::addSearchIcon(&edit, Qt::gray);
    QAction *clear = SearchField::addClearButton(&edit, Qt::gray);
    edit.setText(QStringLiteral("x"));
    edit.resize(300, 30);
    edit.show();
    QToolButton *lead = buttonOf(edit, search);
    QToolButton *trail = buttonOf(edit, clear);
    ASSERT_NE(lead, nullptr);
    ASSERT_NE(trail, nullptr);
    EXPECT_FALSE(search->icon().isNull());
    EXPECT_FALSE(clear->icon().isNull());
    EXPECT_LT(lead->geometry().center().x(), edit.width() / 2);
    EXPECT_GT(trail->geometry().center().x(), edit.width() / 2);
}

} // namespace
} // namespace tolvex
