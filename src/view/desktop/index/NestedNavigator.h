#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "view/desktop/index/RoutePages.h"

#include <functional>

namespace tolvex {

// Shows one workspace page at a time, by route name; every switch replaces the
// current page at once (no transition). Pages come from the table it is given.
class NestedNavigator : public QWidget {
    Q_OBJECT
public:
    explicit NestedNavigator(RoutePages pages, QWidget *parent = nullptr);

    // Called with the table's route each time a route's page is built.
    void setOnBuild(std::function<void(const QString &route)> onBuild) { _onBuild = std::move(onBuild); }

    void replace(const QString &route);

    QWidget *currentPage() const { return _page; }
    // The table route of the page shown ("/hosts" for unknown names).
    QString currentPageRoute() const { return _pageRoute; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    RoutePages _pages;
    QPointer<QWidget> _page;
    QString _pageRoute;
    std::function<void(const QString &)> _onBuild;
};

} // namespace tolvex
