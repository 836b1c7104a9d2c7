#pragma once

#include <QStringList>
#include <QWidget>

namespace tolvex {

// The parameter names of a snippet as chips, wrapped into rows to the width.
class ParamChips : public QWidget {
    Q_OBJECT
public:
    explicit ParamChips(QWidget *parent = nullptr);

    void setNames(const QStringList &names);
    QStringList names() const { return _names; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int _place(int width, bool move) const;

    QStringList _names;
    QList<QWidget *> _chips;
};

} // namespace tolvex
