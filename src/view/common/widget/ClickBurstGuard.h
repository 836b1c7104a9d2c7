#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

namespace tolvex {

// After a click that opens a session, the rest of that click burst (the
// second click of a double-click, a press still on its way) must not reach
// the terminal that now stands where the row was: a double tap there selects
// a word and copies it. Presses near the opening click, their moves and
// releases are swallowed until the double-click interval passes with no
// such click; a click elsewhere or a key is the user's next move and ends it.
class ClickBurstGuard : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    // As far as a terminal still takes a second tap for a double tap.
    static constexpr qreal kRadius = 100;

    // Arms the guard for the burst of the click that just ended at the global
    // position; an armed guard starts over.
    static void afterOpeningClick(QPointF at, Clock clock = {});
    // Whether a guard is in place: it goes with the user's first move after the burst.
    static bool active() { return _current; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ClickBurstGuard(QPointF at, Clock clock);
    qint64 _now() const;
    void _end();

    QPointF _at;
    Clock _clock;
    qint64 _quietUntil = 0;
    Qt::MouseButtons _swallowed; // pressed during the burst: their releases are the burst's too
    static QPointer<ClickBurstGuard> _current;
};

} // namespace tolvex
