#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tolvex {

// The account badge at the bottom of the side menu.
class UserCard : public QWidget {
    Q_OBJECT
public:
    explicit UserCard(QWidget *parent = nullptr);

    // Nothing: the guest texts; else the user's name, shortened.
    void setUserName(const std::optional<QString> &name);
    QString nameText() const;
    QString subText() const;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void restyle();

    QLabel *_name = nullptr;
    QLabel *_sub = nullptr;
};

} // namespace tolvex
