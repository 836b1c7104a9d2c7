#pragma once

#include <QColor>
#include <QWidget>

#include <memory>

class QToolButton;
class QVariantAnimation;

namespace tolvex {

class TermModel;
class TermTab;

// One tab: the host's name and, while the pointer is over it, a close button.
class TermTabButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    TermTabButton(TermTab *strip, std::shared_ptr<TermModel> session, QWidget *parent);

    QString key() const;
    const std::shared_ptr<TermModel> &session() const { return _session; }
    bool isCurrent() const;
    bool isHovered() const { return _hovered; }
    QColor textColor() const;
    QColor backgroundColor() const;
    QToolButton *closeButton() const { return _close; }
    QSize sizeHint() const override;
    // Takes a new text colour (current tab, connection state, theme).
    void refreshLook();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _setHovered(bool hovered);

    TermTab *_strip;
    std::shared_ptr<TermModel> _session;
    QToolButton *_close;
    QVariantAnimation *_fade;
    QColor _closeColor;
    bool _hovered = false;
};

} // namespace tolvex
