#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class QDialog;
class QLabel;
class QPushButton;

namespace tolvex {

class UserServiceLogic;
class UserState;

// The account card of a logged-in user: name, e-mail, masked id, registration
// time and days since, and "退出登录". It shows the account held when it is
// built and refreshes it from the service without waiting.
class UserInfo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 650;

    using Clock = std::function<QDateTime()>;

    explicit UserInfo(
        Clock now = [] { return QDateTime::currentDateTime(); }, QWidget *parent = nullptr);

    // Opens the card in a translucent 400 × 650 panel without padding.
    static QDialog *open();

    QLabel *nameLabel() const { return _name; }
    QLabel *emailLabel() const { return _email; }
    // The values of "用户ID", "注册时间" and "陪伴天数".
    QLabel *idValue() const { return _id; }
    QLabel *createdValue() const { return _created; }
    QLabel *daysValue() const { return _days; }
    QPushButton *logoutButton() const { return _logout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _logOut();

    UserServiceLogic *_users;
    UserState *_state;
    QLabel *_name, *_email, *_id, *_created, *_days;
    QPushButton *_logout;
};

} // namespace tolvex
