#pragma once

#include <QString>
#include <QWidget>

namespace tolvex {

// Stand-in for a workspace page that is not plugged in.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString &pageName, const QString &title, QWidget *parent = nullptr);
    QString title() const { return _title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _title;
};

} // namespace tolvex
