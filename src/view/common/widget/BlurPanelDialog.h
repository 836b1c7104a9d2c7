#pragma once

#include <QDialog>
#include <QImage>

namespace tolvex {

// A frameless dialog covering its window: the window's picture blurred behind
// a rounded panel in the middle; a press outside the panel rejects it.
class BlurPanelDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr qreal kBlurRadius = 5;
    static constexpr qreal kPanelRadius = 20;

    BlurPanelDialog(QWidget *window, const QColor &panelColor, int width, int height, int padding);

    // The panel's rectangle in the dialog.
    QRect panelRect() const;
    QWidget *panel() const { return _panel; }
    void setContent(QWidget *content);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_panel;
    QColor _panelColor;
    QImage _blurred;
    QSize _panelSize;
    int _padding;
};

} // namespace tolvex
