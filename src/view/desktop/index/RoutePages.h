#pragma once

#include <QMap>
#include <QString>

#include "view/desktop/index/PlaceholderPage.h"

#include <functional>

namespace tolvex {

// The route table of the main page's nested navigator. Each workspace page is
// plugged in by its route; a route without a page yet shows a plain page with
// the page's title. The start-up fills one table and hands it to the window.
class RoutePages {
public:
    // Builds the page inside its parent: a finished tree moved under a new
    // parent is restyled once more under the application's style sheet.
    using Builder = std::function<QWidget *(QWidget *parent)>;

    static const QString kHosts;         // "/hosts", also every unknown name
    static const QString kTerm;          // "/term"
    static const QString kNote;          // "/note"
    static const QString kSetting;       // "/setting"
    static const QString kCommandMarket; // "/command_market"
    static const QString kLogin;         // "/login"

    // The table's route for a name: the name itself when known, else "/hosts".
    static QString resolve(const QString &route);
    // Class name of the page behind a route ("HostsPage", "TermPage", ...).
    static QString pageName(const QString &route);

    // Plugs in the page of one of the six routes (nullptr restores the
    // placeholder); any other name is ignored.
    void plug(const QString &route, Builder builder);
    QWidget *build(const QString &route, QWidget *parent = nullptr) const;

private:
    QMap<QString, Builder> _builders;
};

} // namespace tolvex
