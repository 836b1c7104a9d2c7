#pragma once

#include "core/common/reactive/Observable.h"
#include "session/term/PaneIndex.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QMenu;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
namespace tolvex {

class TermLogic;
class TermModel;
class TermTabButton;

// The tab strip of one pane: the menu button (main strip only), the
// quick-connect button, and the scrollable row of tabs.
class TermTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 50;
    static constexpr int kScrollStep = 100;
    static constexpr int kScrollMs = 200;

    explicit TermTab(PaneIndex index, QWidget *parent = nullptr);

    PaneIndex index() const { return _index; }
    Rx<bool> canScrollLeft{false};
    Rx<bool> canScrollRight{true};
    QMap<QString, bool> hoveredTabs;
    int stripKey() const { return _stripKey; }

    int offset() const;
    int maxOffset() const;
    void setOffset(int offset);
    void scrollByAnimated(int delta);
    QList<TermTabButton *> tabs() const;
    TermTabButton *tab(const QString &key) const;

    // The context menu of a tab (shown by a secondary press).
    QMenu *showContextMenu(const QString &key, const QPoint &globalPos);
    // A tab's close button.
    void closeTab(const QString &key);

    QToolButton *menuButton() const { return _menuButton; }
    QToolButton *addButton() const { return _addButton; }
    QToolButton *leftButton() const { return _left; }
    QToolButton *rightButton() const { return _right; }

protected:
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _rebuildRow();
    void _newStrip();
    void _updateFlags();
    void _updateRightFree();
    void _updateMenuIcon();
    // Scrolls the row so that the current tab is wholly shown.
    void _revealCurrentSoon();
    void _revealCurrent();

    PaneIndex _index;
    TermLogic *_logic;
    int _stripKey = 0;
    QHBoxLayout *_layout;
    QToolButton *_menuButton = nullptr;
    QToolButton *_addButton;
    QToolButton *_left;
    QToolButton *_right;
    QScrollArea *_scroll;
    QWidget *_row = nullptr;
    QHBoxLayout *_rowLayout = nullptr;
    QVariantAnimation *_scrollAnim;
    bool _firstFrame = true;
    bool _revealPending = false;
};

} // namespace tolvex

#include "view/desktop/term/TermTabButton.h"
