#pragma once

#include "core/model/command_market/CommandMarketModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tolvex {

class CommandMarketCard;
class CommandMarketLogic;
class CommandMarketState;
class MarketDialog;

// The route "/command_market": title, search box, category row, the record
// cards and the page buttons, over the run-long CommandMarketLogic. Showing
// the page loads nothing; the search box starts empty while the stored
// keyword keeps applying.
class CommandMarketPage : public QWidget {
    Q_OBJECT
public:
    explicit CommandMarketPage(QWidget *parent = nullptr);

    QLineEdit *searchBox() const { return _search; }
    const QList<QPushButton *> &categoryButtons() const { return _categoryButtons; }
    const QList<CommandMarketCard *> &cards() const { return _cards; }
    // The page row as shown: page numbers and "..." labels, left to right.
    QStringList pageRow() const;
    QPushButton *pageButton(int page) const;
    // The centred indicator of an empty list, or the row after the cards.
    bool showsCentredProgress() const;
    bool showsTrailingProgress() const;
    QScrollArea *recordList() const { return _list; }
    // The open market dialog with that title (nested ones included).
    MarketDialog *dialog(const QString &title) const;

    void showCommandMarketPreview(const CommandMarketModel &record);
    void downloadCommand(const CommandMarketModel &record);
    void showCommandAgreement(QWidget *over);
    void removeCommand(const CommandMarketModel &record);

    // Whether a highlighted button (blue with white text) stands for the selection.
    static bool isHighlighted(const QPushButton *button);

private:
    QWidget *_buildSearchBox();
    QWidget *_buildCategoryList();
    QWidget *_buildCommandMarketList();
    CommandMarketCard *_buildCommandItem(const CommandMarketModel &record);
    QWidget *_buildPaginationControls();
    QPushButton *_buildPageButton(int page, bool current);

    void _fillCategories();
    void _fillRecords();
    void _fillPages();
    void _markHovered();
    static void _clear(QLayout *layout);

    CommandMarketLogic *_logic;
    CommandMarketState *_state;
    QLineEdit *_search = nullptr;
    QHBoxLayout *_categoryRow = nullptr;
    QList<QPushButton *> _categoryButtons;
    QScrollArea *_list = nullptr;
    QVBoxLayout *_listColumn = nullptr;
    QList<CommandMarketCard *> _cards;
    QPointer<QProgressBar> _centred;
    QPointer<QProgressBar> _trailing;
    QHBoxLayout *_pageRow = nullptr;
};

} // namespace tolvex
