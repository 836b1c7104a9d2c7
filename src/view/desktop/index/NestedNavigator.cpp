#include "view/desktop/index/NestedNavigator.h"

#include "view/desktop/home/ScopeStack.h"

namespace tolvex {

NestedNavigator::NestedNavigator(RoutePages pages, QWidget *parent) : QWidget(parent), _pages(std::move(pages)) {}

void NestedNavigator::replace(const QString &route) {
    if (_page) {
        // The old page may be the sender of this navigation: delete it later.
        QWidget *old = _page;
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    ScopeStack::replacePage();
    _pageRoute = RoutePages::resolve(route);
    QWidget *page = _pages.build(_pageRoute, this);
    if (_pageRoute == RoutePages::kTerm) {
        page->setProperty("storageKey", QStringLiteral("term_page"));
    }
    page->setParent(this); // a builder may have ignored the parent
    page->setGeometry(rect());
    page->show();
    _page = page;
    if (_onBuild) {
        _onBuild(_pageRoute);
    }
}

void NestedNavigator::resizeEvent(QResizeEvent *) {
    if (_page) {
        _page->setGeometry(rect());
    }
}

} // namespace tolvex
