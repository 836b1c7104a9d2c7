/*
 * Declares a menu row that keeps its own texts and fade progress but reads selection and hover
 * from the shared menu logic.
 */
#pragma once

#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace tolvex {

class MenuLogic;

// One entry of the side menu: icon, label and an optional badge.
class MenuEntry : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kHighlightMs = 200;

    MenuEntry(const QString &key, const QString &label, const QString &iconPath, const QString &badge,
              QWidget *parent = nullptr);

    QString key() const { return _key; }
    QString label() const { return _label; }
    bool isSelected() const;
    bool isHighlighted() const; // hovered or selected

    QSize sizeHint() const override { return {200, kHeight}; }

signals:
    // Carries the key of the row, so one slot can serve all rows; the row does not select itself.
    void tapped(const QString &key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Runs after a change of selection or hover and steers the fade towards the new state.
    void refresh();

    QString _key;
    QString _label;
    QString _iconPath;
    QString _badge;
    MenuLogic *_menu = nullptr;
    QVariantAnimation *_anim = nullptr;
    double _highlight = 0; // 0..1 of the faint background
    // True between a left press on the row and the next release; a press of another button resets
    // it.
    bool _pressed = false;
};

} // namespace tolvex
