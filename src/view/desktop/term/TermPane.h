#pragma once

#include "session/term/PaneIndex.h"
#include "view/desktop/term/FastConnectionPanel.h"

#include <QPointer>
#include <QWidget>

namespace tolvex {

class TermTab;

// One pane: its tab strip over the pane's session view, or over the
// quick-connect card while the pane has no session to show.
class TermPane : public QWidget {
    Q_OBJECT
public:
    TermPane(PaneIndex index, QWidget *parent);
    static constexpr int kFocusMarkHeight = 2;
    TermTab *tabStrip() const { return _tab; }
    // The session view while one is shown, else null.
    QWidget *sessionView() const { return _view; }
    FastConnectionPanel *card() const { return _card; }
    void showSession(bool show);
    // The accent line over the pane keys go to, while two panes are open.
    void setMarked(bool marked);
    QWidget *focusMark() const { return _mark; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();

    PaneIndex _index;
    TermTab *_tab;
    QWidget *_mark;
    QPointer<QWidget> _view;
    QPointer<FastConnectionPanel> _card;
};

} // namespace tolvex
