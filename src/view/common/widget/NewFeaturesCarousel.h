#pragma once

#include "view/common/widget/BlurPanelDialog.h"
#include "view/common/widget/FeatureItem.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace tolvex {

class PageDots;

// The dialog that presents the new features of this version, page by page,
// until it is closed with "不再显示此版本功能" ticked: that close stores the
// version, any other leaves it to show again. It waits while a connection
// prompt is open and steps aside when one opens, coming back after. Like the
// other dialogs it is drawn inside its window over the dimmed page, so it
// needs no compositing window manager; a press outside does not close it.
class NewFeaturesCarousel : public BlurPanelDialog {
    Q_OBJECT
public:
    static constexpr const char *kVersion = "2.1.0";

    // Where the version last presented is kept ("newFeatureShownVersion" in
    // the box "settings"); empty: never presented, and a close stores nothing.
    struct VersionStore {
        std::function<std::optional<QString>()> get;
        std::function<void()> put; // stores kVersion
    };

    // Shows the dialog unless this version was presented already or it is
    // open; returns the dialog (possibly still waiting for a prompt to close),
    // or null when there is nothing to show.
    static NewFeaturesCarousel *show(const QList<FeatureItem> &features, VersionStore versions,
                                     QWidget *parent = nullptr);
    using QWidget::show;

    NewFeaturesCarousel(QList<FeatureItem> features, VersionStore versions, QWidget *parent = nullptr);

    int currentPage() const { return _page; }
    int pageCount() const { return static_cast<int>(_features.size()); }
    bool isForwardShown() const { return _forwardShown; }
    QString forwardText() const;
    bool isBackEnabled() const;
    // Whether it is held back (or hidden) while a connection prompt is open.
    bool isWaitingForPrompt() const { return _waiting; }
    QCheckBox *dontShowAgain() const { return _dontShowAgain; }
    QPushButton *backButton() const { return _back; }
    QPushButton *forwardButton() const { return _forward; }

    // The forward button's delays after opening and after a return to the first page.
    void setForwardDelays(int afterOpenMs, int afterReturnMs);

    void goTo(int page);
    void forward();
    void back();

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *_buildPage(const FeatureItem &item);
    void _animateIn();
    void _followPrompts();
    void _setForwardShown(bool shown);
    void _refresh();

    QList<FeatureItem> _features;
    VersionStore _versions;
    int _page = 0;
    bool _forwardShown = false;
    int _afterOpenMs = 2000;
    int _afterReturnMs = 1000;
    int _pressX = -1;
    bool _waiting = false;

    QStackedWidget *_pages;
    PageDots *_dots;
    QCheckBox *_dontShowAgain;
    QPushButton *_back;
    QPushButton *_forward;
    QGraphicsOpacityEffect *_forwardOpacity;
    QPropertyAnimation *_forwardFade;
    QTimer *_forwardTimer;
};

} // namespace tolvex
