#pragma once

#include <QObject>
#include <QPointer>

class QAbstractAnimation;
class QTimeLine;
class QWidget;

namespace tolvex {

// Runs a looping animation only while someone can see it: its owner wants it,
// the widget is shown, and its window is shown, not minimised and active.
// Anything else pauses it, so a decoration costs nothing while it is away.
class AnimationGate : public QObject {
    Q_OBJECT
public:
    AnimationGate(QWidget *widget, QAbstractAnimation *animation);
    // A time line keeps its own, slower frame timer instead of the display's.
    AnimationGate(QWidget *widget, QTimeLine *timeLine);

    // Whether the owner wants the animation at all.
    void setWanted(bool wanted);
    bool isWanted() const { return _wanted; }
    bool canRun() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _watchWindow();
    void _apply();

    QWidget *_widget;
    QAbstractAnimation *_animation = nullptr;
    QTimeLine *_timeLine = nullptr;
    QPointer<QWidget> _window;
    bool _wanted = false;
};

} // namespace tolvex
