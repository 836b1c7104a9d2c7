#pragma once

#include <QWidget>

class QVariantAnimation;

namespace tolvex {

// A full-window overlay: black at 60 % over the window, a rounded 300 x 450
// panel in the middle holding a dialog. A press on the dark area dismisses it.
class OverlayEntry : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 300;
    static constexpr int kPanelHeight = 450;
    static constexpr int kFadeMs = 200;

    OverlayEntry(QWidget *window, QWidget *dialog);

    QRect panelRect() const;
    QWidget *panel() const { return _panel; }
    qreal opacity() const { return _opacity; }

signals:
    void dismissRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *_panel;
    QVariantAnimation *_fade;
    qreal _opacity = 0;
};

} // namespace tolvex
