#pragma once

#include <QWidget>

namespace tolvex {

class FastConnection;

// The translucent card that holds the quick-connect list in an empty pane:
// 380 wide, 0.7 of the window's height, centred.
class FastConnectionPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    explicit FastConnectionPanel(QWidget *parent = nullptr);
    FastConnection *list() const { return _list; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FastConnection *_list;
};

} // namespace tolvex
