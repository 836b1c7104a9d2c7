#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;

namespace tolvex {

class AiLogic;
class IndexLogic;
class MenuEntry;
class MenuLogic;
class NoticeCard;
class UserCard;
class HomeServices;

// The side menu: header, search field, entries, notice card and user card.
class MenuPage : public QWidget {
    Q_OBJECT
public:
    explicit MenuPage(QWidget *parent = nullptr);

    // The text itself up to 10 characters, else its first 10 and "…".
    static QString limitText(const QString &text);

    MenuEntry *entry(const QString &key) const;
    QList<MenuEntry *> entries() const { return _entries; }
    NoticeCard *noticeCard() const { return _notice; }
    UserCard *userCard() const { return _user; }
    QLineEdit *searchField() const { return _search; }

    // Handles a tap on an entry (what a click does).
    void tapEntry(const QString &key);
    void tapUserCard();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fetchNotice();
    void refreshNotice();
    void refreshTermEntry();
    void refreshUser();
    void restyle();

    MenuLogic *_menu = nullptr;
    IndexLogic *_index = nullptr;
    AiLogic *_ai = nullptr;
    HomeServices *_services = nullptr;
    QLabel *_logo = nullptr;
    QLabel *_title = nullptr;
    QLineEdit *_search = nullptr;
    QPointer<QAction> _searchIcon;
    QList<MenuEntry *> _entries;
    NoticeCard *_notice = nullptr;
    UserCard *_user = nullptr;
    bool _shown = false;
};

} // namespace tolvex
