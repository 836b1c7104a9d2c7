#pragma once

#include <QLayout>
#include <QList>

namespace tolvex {

// Lays its items out left to right, starting a new line when the next one
// does not fit; the same spacing between items and between lines.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr, int spacing = 12);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return _arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int _arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
    int _gap;
};

} // namespace tolvex
