#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QPushButton;

namespace tolvex {

// A list of choices along the bottom of the window; a tap on an entry closes
// the sheet first, then runs the choice. A tap outside closes it.
class BottomSheet : public QDialog {
    Q_OBJECT
public:
    static BottomSheet *show(QWidget *context, const QStringList &entries, std::function<void(int index)> chosen);

    QPushButton *entry(int index) const;

private:
    BottomSheet(QWidget *window, const QStringList &entries, std::function<void(int)> chosen);

    QList<QPushButton *> _entries;
};

} // namespace tolvex
