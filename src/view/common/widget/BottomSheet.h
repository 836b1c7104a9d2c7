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
    struct Look {
        int maxWidth = 0;        // 0: as wide as the window; else centred at most this wide
        bool dragHandle = false; // a short bar above the entries
        QStringList glyphs = {}; // a leading symbol per entry, when given
        bool forwardArrows = false;
    };

    static BottomSheet *show(QWidget *context, const QStringList &entries, std::function<void(int index)> chosen,
                             const Look &look);
    static BottomSheet *show(QWidget *context, const QStringList &entries, std::function<void(int index)> chosen) {
        return show(context, entries, std::move(chosen), Look{});
    }

    QPushButton *entry(int index) const;
    QWidget *dragHandle() const { return _handle; }

private:
    BottomSheet(QWidget *window, const QStringList &entries, std::function<void(int)> chosen, const Look &look);

    QWidget *_handle = nullptr;

    QList<QPushButton *> _entries;
};

} // namespace tolvex
