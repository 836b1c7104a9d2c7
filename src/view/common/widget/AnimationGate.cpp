#include "view/common/widget/AnimationGate.h"

#include <QAbstractAnimation>
#include <QEvent>
#include <QTimeLine>
#include <QWidget>

namespace tolvex {

AnimationGate::AnimationGate(QWidget *widget, QAbstractAnimation *animation)
    : QObject(widget), _widget(widget), _animation(animation) {
    widget->installEventFilter(this);
    _watchWindow();
}

AnimationGate::AnimationGate(QWidget *widget, QTimeLine *timeLine)
    : QObject(widget), _widget(widget), _timeLine(timeLine) {
    widget->installEventFilter(this);
    _watchWindow();
}

void AnimationGate::setWanted(bool wanted) {
    _wanted = wanted;
    _apply();
}

bool AnimationGate::canRun() const {
    if (!_wanted || !_widget->isVisible()) {
        return false;
    }
    const QWidget *window = _widget->window();
    return window->isVisible() && !window->isMinimized() && window->isActiveWindow();
}

void AnimationGate::_watchWindow() {
    QWidget *window = _widget->window();
    if (window == _window) {
        return;
    }
    if (_window && _window != _widget) {
        _window->removeEventFilter(this);
    }
    _window = window;
    if (window != _widget) {
        window->installEventFilter(this);
    }
}

bool AnimationGate::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == _widget) {
            _watchWindow();
        }
        _apply();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowStateChange: _apply(); break;
    default: break;
    }
    return false;
}

void AnimationGate::_apply() {
    const bool run = canRun();
    if (_timeLine) {
        const QTimeLine::State state = _timeLine->state();
        if (run && state == QTimeLine::Paused) {
            _timeLine->resume();
        } else if (run && state == QTimeLine::NotRunning) {
            _timeLine->start();
        } else if (!run && state == QTimeLine::Running) {
            _wanted ? _timeLine->setPaused(true) : _timeLine->stop();
        } else if (!_wanted && state == QTimeLine::Paused) {
            _timeLine->stop();
        }
        return;
    }
    const QAbstractAnimation::State state = _animation->state();
    if (run && state == QAbstractAnimation::Paused) {
        _animation->resume();
    } else if (run && state == QAbstractAnimation::Stopped) {
        _animation->start();
    } else if (!run && state == QAbstractAnimation::Running) {
        if (_wanted) {
            _animation->pause();
        } else {
            _animation->stop();
        }
    } else if (!_wanted && state == QAbstractAnimation::Paused) {
        _animation->stop();
    }
}

} // namespace tolvex
