#pragma once

#include <QPointer>
#include <QWidget>

#include "view/desktop/index/RoutePages.h"

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace tolvex {

class IndexLogic;
class IndexState;
class MenuPage;
class NestedNavigator;

// The main page: the collapsible side menu and, beside it, the nested
// navigator over the given pages.
class IndexPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMenuAnimationMs = 300;

    explicit IndexPage(RoutePages pages, QWidget *parent = nullptr);
    ~IndexPage() override;

    NestedNavigator *navigator() const { return _navigator; }
    MenuPage *menu() const { return _menu; }
    // Width of the side menu area as drawn now (follows menuWidth over 300 ms).
    double menuAreaWidth() const { return _areaWidth; }
    bool closeMenuOnTerminal() const { return _closeMenuOnTerminal; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onMenuWidthChanged();
    void setAreaWidth(double w);
    void layoutParts();
    void readCloseMenuSetting();

    IndexLogic *_logic = nullptr;
    IndexState *_state = nullptr;
    QWidget *_menuArea = nullptr;
    MenuPage *_menu = nullptr;
    NestedNavigator *_navigator = nullptr;
    QVariantAnimation *_widthAnim = nullptr;
    QGraphicsOpacityEffect *_fade = nullptr;
    double _areaWidth = 0;
    double _fromWidth = 0;
    double _toWidth = 0;
    bool _shown = false;
    bool _closeMenuOnTerminal = false;
};

} // namespace tolvex
