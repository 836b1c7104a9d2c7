#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <vector>

namespace tolvex::test {

// Drives every Qt animation of the process from a clock the test advances by
// hand, one display frame at a time, instead of the wall clock.
class ManualAnimationClock : public QAnimationDriver {
public:
    static constexpr int kFrameMs = 16;

    ManualAnimationClock() { install(); }
    ~ManualAnimationClock() override { uninstall(); }

    qint64 elapsed() const override { return _now; }

    // Advances the clock by `frames` frames, letting each frame's repaints run.
    void advanceFrames(int frames) {
        for (int i = 0; i < frames; ++i) {
            _now += kFrameMs;
            advanceAnimation();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

private:
    qint64 _now = 0;
};

// Records the paint events a widget receives and the area each one covers.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget *widget) : _widget(widget) { widget->installEventFilter(this); }

    int count() const { return static_cast<int>(_rects.size()); }
    const std::vector<QRect> &rects() const { return _rects; }
    void clear() { _rects.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _widget && event->type() == QEvent::Paint) {
            _rects.push_back(static_cast<QPaintEvent *>(event)->rect());
        }
        return false;
    }

private:
    QPointer<QWidget> _widget;
    std::vector<QRect> _rects;
};

} // namespace tolvex::test
