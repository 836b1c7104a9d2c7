#pragma once

#include <QDialog>
#include <QImage>

namespace tolvex {

// A modal dialog drawn inside its window, as a child covering it: the page
// dimmed around a rounded panel that shows the page blurred behind it. Being
// a child rather than a translucent window of its own, it needs no
// compositing window manager. Without a window it is an opaque frameless
// window of the panel's size.
class BlurPanelDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr qreal kBlurRadius = 5;
    static constexpr qreal kPanelRadius = 20;
    // Black at 43 %, as the close confirmation dims the page.
    static constexpr QRgb kDim = qRgba(0, 0, 0, 110);

    // A width or height of 0 takes the content's own size.
    BlurPanelDialog(QWidget *window, const QColor &panelColor, int width, int height, int padding);

    // The panel's rectangle in the dialog.
    QRect panelRect() const;
    QWidget *panel() const { return _panel; }
    void setContent(QWidget *content);
    // Whether a press outside the panel rejects the dialog (it does at first).
    void setClosesOnOutsidePress(bool closes) { _closesOnOutsidePress = closes; }
    void setPanelRadius(qreal radius) { _panelRadius = radius; }
    // A bottom sheet: the panel lies on the window's bottom edge, as wide as
    // the window (at most the given width), its height the content's up to
    // three quarters of the window, rounded at the top corners only.
    void setBottomSheet(bool sheet);
    bool isBottomSheet() const { return _bottomSheet; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QSize _currentPanelSize() const;
    void _fitWindow();
    void _takeFocus();
    void _retakeBackdrop();

    QWidget *_panel;
    QColor _panelColor;
    QImage _blurred;
    QSize _panelSize;
    int _padding;
    qreal _panelRadius = kPanelRadius;
    bool _closesOnOutsidePress = true;
    bool _bottomSheet = false;
    bool _backdropQueued = false;
};

} // namespace tolvex
