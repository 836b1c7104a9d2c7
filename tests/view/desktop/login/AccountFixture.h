/*
 * Sets up the login tests: the stores come from StoreFixture, then the menu and navigator
 * controllers are registered and put on the login page. A test opens a page, fills its fields and
 * then compares two records: the requests kept by the fake service and the toasts, flattened to
 * strings. Teardown runs the other way round, widgets first and stores last.
 */
#pragma once

#include "support/StoreFixture.h"
#include "support/Windows.h"

#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "view/desktop/login/CodeButton.h"
#include "view/desktop/login/FormField.h"
#include "view/desktop/login/LoginForm.h"
#include "view/desktop/login/LoginPage.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

namespace tolvex::test {

// The stores against the fake service, the menu and navigator controllers, and
// a login page on screen.
class AccountFixture : public StoreFixture {
protected:
    static constexpr int kWaitMs = 60000;

    void SetUp() override {
        StoreFixture::SetUp();
        ScopeGuard runLong(Registry::kNoScope);
        menu = Registry::put<MenuLogic>();
        index = Registry::put<IndexLogic>();
        menu->selectMenu(QStringLiteral("login"));
        index->navigate(QStringLiteral("/login"));
    }
    void TearDown() override {
        // The page is a QPointer, so a test that has already deleted its page leaves null here and
        // the delete does nothing.
        delete page.data();
        deleteTopLevelWindows();
        StoreFixture::TearDown();
    }

    LoginPage *openPage() {
        page = new LoginPage;
        page->resize(900, 700);
        page->show();
        return page;
    }

    static void fill(FormField *field, const QString &text) { field->edit()->setText(text); }

    QStringList toastLines() const {
        QStringList out;
        for (const auto &t : toasts) {
            // Must keep the same format as toastLine(), since tests compare the two as whole
            // strings.
            out << QStringLiteral("%1/%2/%3/%4").arg(t.title, t.text).arg(int(t.kind)).arg(t.displayMs);
        }
        return out;
    }
    static QString toastLine(const QString &title, const QString &text, ToastKind kind, int ms) {
        return QStringLiteral("%1/%2/%3/%4").arg(title, text).arg(int(kind)).arg(ms);
    }

    // The requests to that path so far.
    QList<RecordedRequest> sent(const QByteArray &path) const {
        QList<RecordedRequest> out;
        for (const auto &r : fake.requests()) {
            if (r.path == path) {
                out << r;
            }
        }
        return out;
    }
    // Counts from the start of the record: after two requests to a path, n = 3 waits for the next
    // one.
    bool waitForRequest(const QByteArray &path, int n = 1) const {
        return QTest::qWaitFor([&] { return sent(path).size() >= n; }, kWaitMs);
    }
    MenuLogic *menu = nullptr;
    IndexLogic *index = nullptr;
    QPointer<LoginPage> page;
};

} // namespace tolvex::test
