#include "view/desktop/command_market/CommandMarketPage.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "core/logic/pages/command_market/CommandMarketLogic.h"
#include "core/logic/pages/command_market/MarketPageButtons.h"
#include "core/logic/stores/user/UserServiceLogic.h"
#include "view/common/ShellLexer.h"
#include "view/desktop/command_market/CommandMarketCard.h"
#include "view/desktop/command_market/CommandMarketWiring.h"
#include "view/desktop/command_market/MarketDialog.h"
#include "view/common/SearchField.h"

#include <Qsci/qscilexerbash.h>
#include <Qsci/qsciscintilla.h>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvex {

namespace {

constexpr const char *kHighlightedProperty = "marketHighlighted";

const QString &agreementText() {
    static const QString text = QStringLiteral(
        "1、本命令市场提供的所有命令和脚本均为开源或用户上传内容，我们不对其准确性、可靠性、完整性或适用性做出任何保证。"
        "用户在使用任何命令或脚本前，请务必进行充分的测试，并确保了解其工作原理及对系统可能产生的影响\n\n"
        "2、用户因使用本市场中的命令或脚本而产生的任何数据丢失、系统损坏或其他任何形式的损失，均由用户自行承担，"
        "本市场及其运营者不承担任何责任。\n\n"
        "3、我们鼓励用户在使用前仔细阅读命令或脚本的文档和说明，并在必要时寻求专业人士的帮助。如果用户发现任何命令或脚本"
        "存在错误、漏洞或其他问题，请及时向我们报告，以便我们采取相应措施。");
    return text;
}

void styleChoice(QPushButton *b, bool highlighted) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    b->setProperty(kHighlightedProperty, highlighted);
    b->setStyleSheet(highlighted ? QStringLiteral("QPushButton { color: white; background: #1E88E5; border: none;"
                                                  " border-radius: 6px; padding: 4px 12px; }")
                                 : QStringLiteral("QPushButton { color: %1; background: transparent;"
                                                  " border: 1px solid %2; border-radius: 6px; padding: 4px 12px; }")
                                       .arg(CustomAppTheme::css(c.onSurface), CustomAppTheme::css(c.hintColor)));
}

QProgressBar *busyIndicator(QWidget *parent, const char *name) {
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(160, 6);
    return bar;
}

} // namespace

CommandMarketPage::CommandMarketPage(QWidget *parent)
    : QWidget(parent), _logic(commandMarketLogic()), _state(&_logic->state) {
    setObjectName(QStringLiteral("CommandMarketPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("命令市场"), this);
    title->setStyleSheet(QStringLiteral("font-size:20px;font-weight:700;"));
    layout->addWidget(title);
    layout->addWidget(_buildSearchBox());
    layout->addWidget(_buildCategoryList());
    layout->addWidget(_buildCommandMarketList(), 1);
    layout->addWidget(_buildPaginationControls());

    _state->classes.watch(this, [this] { _fillCategories(); });
    _state->classId.watch(this, [this] { _fillCategories(); });
    _state->records.watch(this, [this] { _fillRecords(); });
    _state->loading.watch(this, [this] { _fillRecords(); });
    _state->hoveredRecord.watch(this, [this] { _markHovered(); });
    for (const ObservableBase *o :
         std::initializer_list<const ObservableBase *>{&_state->current, &_state->total, &_state->size}) {
        o->watch(this, [this] { _fillPages(); });
    }
    _fillCategories();
    _fillRecords();
    _fillPages();
}

QWidget *CommandMarketPage::_buildSearchBox() {
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("marketSearch"));
    _search->setFixedHeight(40);
    _search->setPlaceholderText(QStringLiteral("搜索命令"));
    SearchField::addSearchIcon(_search, CustomAppTheme::currentColors().hintColor);
    // Typing only: the box opens empty and must not reset the stored keyword.
    connect(_search, &QLineEdit::textEdited, this, [this](const QString &text) { _logic->searchCommandMarket(text); });
    return _search;
}

QWidget *CommandMarketPage::_buildCategoryList() {
    auto *area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("categoryRow"));
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    area->setFixedHeight(44);
    auto *inner = new QWidget(area);
    _categoryRow = new QHBoxLayout(inner);
    _categoryRow->setContentsMargins(0, 0, 0, 0);
    _categoryRow->setSpacing(8);
    _categoryRow->addStretch(1);
    area->setWidget(inner);
    return area;
}

QWidget *CommandMarketPage::_buildCommandMarketList() {
    _list = new QScrollArea(this);
    _list->setObjectName(QStringLiteral("recordList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setWidgetResizable(true);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget(_list);
    _listColumn = new QVBoxLayout(inner);
    _listColumn->setContentsMargins(0, 0, 6, 0);
    _listColumn->setSpacing(10);
    _list->setWidget(inner);
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { _logic->scrollController.set(value); });
    // The position comes back once the restored cards are laid out.
    QTimer::singleShot(0, this, [this] { _list->verticalScrollBar()->setValue(_logic->scrollController()); });
    return _list;
}

CommandMarketCard *CommandMarketPage::_buildCommandItem(const CommandMarketModel &record) {
    auto *card = new CommandMarketCard(record, _list->widget());
    connect(card, &CommandMarketCard::previewRequested, this, &CommandMarketPage::showCommandMarketPreview);
    connect(card, &CommandMarketCard::downloadRequested, this, &CommandMarketPage::downloadCommand);
    connect(card, &CommandMarketCard::removeRequested, this, &CommandMarketPage::removeCommand);
    // GCC 12 reports the members of an engaged optional as maybe uninitialised
    // when an empty one is moved over it; every member has its default.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    connect(card, &CommandMarketCard::hoverChanged, this, [this](const CommandMarketModel &r, bool inside) {
        if (inside) {
            _state->hoveredRecord.set(r);
        } else if (_state->hoveredRecord() && _state->hoveredRecord()->id == r.id) {
            _state->hoveredRecord.set(std::nullopt);
        }
    });
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    return card;
}

QWidget *CommandMarketPage::_buildPaginationControls() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pageRow"));
    _pageRow = new QHBoxLayout(bar);
    _pageRow->setContentsMargins(0, 0, 0, 0);
    _pageRow->setSpacing(6);
    return bar;
}

QPushButton *CommandMarketPage::_buildPageButton(int page, bool current) {
    auto *b = new QPushButton(QString::number(page), _pageRow->parentWidget());
    b->setObjectName(QStringLiteral("pageButton"));
    b->setCursor(Qt::PointingHandCursor);
    styleChoice(b, current);
    // The current page too: pressing it loads the page again.
    connect(b, &QPushButton::clicked, this, [this, page] { _logic->jumpToPage(page); });
    return b;
}

void CommandMarketPage::_clear(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Later: the press that caused the rebuild may still be on its way out of this button.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void CommandMarketPage::_fillCategories() {
    _clear(_categoryRow);
    _categoryButtons.clear();
    for (const CommandMarketClassModel &c : _state->classes) {
        auto *b = new QPushButton(c.name, _categoryRow->parentWidget());
        b->setObjectName(QStringLiteral("categoryButton"));
        b->setCursor(Qt::PointingHandCursor);
        styleChoice(b, c.id == _state->classId());
        const qint64 id = c.id;
        connect(b, &QPushButton::clicked, this, [this, id] { _logic->selectByClassId(id); });
        _categoryRow->addWidget(b);
        _categoryButtons << b;
    }
    _categoryRow->addStretch(1);
}

void CommandMarketPage::_fillRecords() {
    _clear(_listColumn);
    _cards.clear();
    _centred.clear();
    _trailing.clear();
    if (_state->records.empty() && _state->loading()) {
        _listColumn->addStretch(1);
        _centred = busyIndicator(_list->widget(), "centredProgress");
        _listColumn->addWidget(_centred, 0, Qt::AlignHCenter);
        _listColumn->addStretch(1);
        return;
    }
    for (const CommandMarketModel &r : _state->records) {
        CommandMarketCard *card = _buildCommandItem(r);
        _listColumn->addWidget(card);
        _cards << card;
    }
    if (_state->loading()) {
        _trailing = busyIndicator(_list->widget(), "trailingProgress");
        _listColumn->addWidget(_trailing, 0, Qt::AlignHCenter);
    }
    _listColumn->addStretch(1);
    _markHovered();
}

void CommandMarketPage::_fillPages() {
    _clear(_pageRow);
    _pageRow->addStretch(1);
    const int current = _state->current();
    for (int page : MarketPageButtons::layout(current, int(_state->totalPages()))) {
        if (page == MarketPageButtons::kGap) {
            auto *gap = new QLabel(QStringLiteral("..."), _pageRow->parentWidget());
            gap->setObjectName(QStringLiteral("pageGap"));
            _pageRow->addWidget(gap);
        } else {
            _pageRow->addWidget(_buildPageButton(page, page == current));
        }
    }
    _pageRow->addStretch(1);
}

void CommandMarketPage::_markHovered() {
    const auto &hovered = _state->hoveredRecord();
    for (CommandMarketCard *card : _cards) {
        card->setHovered(hovered && hovered->id == card->record().id);
    }
}

QStringList CommandMarketPage::pageRow() const {
    QStringList out;
    for (int i = 0; i < _pageRow->count(); ++i) {
        QWidget *w = _pageRow->itemAt(i)->widget();
        if (auto *b = qobject_cast<QPushButton *>(w)) {
            out << b->text();
        } else if (auto *l = qobject_cast<QLabel *>(w)) {
            out << l->text();
        }
    }
    return out;
}

QPushButton *CommandMarketPage::pageButton(int page) const {
    for (int i = 0; i < _pageRow->count(); ++i) {
        if (auto *b = qobject_cast<QPushButton *>(_pageRow->itemAt(i)->widget())) {
            if (b->text() == QString::number(page)) {
                return b;
            }
        }
    }
    return nullptr;
}

bool CommandMarketPage::showsCentredProgress() const { return _centred && _cards.isEmpty(); }
bool CommandMarketPage::showsTrailingProgress() const { return bool(_trailing); }

bool CommandMarketPage::isHighlighted(const QPushButton *button) {
    return button && button->property(kHighlightedProperty).toBool();
}

MarketDialog *CommandMarketPage::dialog(const QString &title) const {
    for (MarketDialog *d : findChildren<MarketDialog *>()) {
        if (d->title() == title && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

void CommandMarketPage::showCommandMarketPreview(const CommandMarketModel &record) {
    const bool dark = CustomAppTheme::currentColors().dark;
    auto *d = new MarketDialog(QStringLiteral("命令预览"), false, this);
    auto *code = new QsciScintilla;
    code->setObjectName(QStringLiteral("previewCode"));
    auto *lexer = new QsciLexerBash(code);
    colourShellLexer(lexer, dark, 16);
    const QColor paper = dark ? QColor(0x27, 0x28, 0x22) : QColor(0xFA, 0xFA, 0xFA);
    lexer->setDefaultPaper(paper);
    lexer->setPaper(paper);
    code->setLexer(lexer);
    code->setText(record.content);
    code->setReadOnly(true);
    code->setMarginType(0, QsciScintilla::NumberMargin);
    code->setMarginWidth(0, QStringLiteral("0000"));
    code->setFolding(QsciScintilla::BoxedTreeFoldStyle, 1);
    code->setFrameShape(QFrame::NoFrame);
    QFont font(QStringLiteral("monospace"));
    font.setPixelSize(16);
    code->setFont(font);
    // Scintilla knows its line height only once shown; the font gives it now.
    const int lineHeight = QFontMetrics(font).lineSpacing() + 2;
    code->setFixedWidth(600);
    code->setFixedHeight(std::min(400, lineHeight * (std::max(2, code->lines()) + 1) + 8));
    d->addContent(code);
    d->addButton(QStringLiteral("关闭"), false);
    d->open();
}

void CommandMarketPage::downloadCommand(const CommandMarketModel &record) {
    if (record.use) {
        return;
    }
    if (!_logic->userServiceLogic->isLogin()) {
        showToastFlat(QStringLiteral("下载失败"), QStringLiteral("你还未登录，请登录之后下载命令"), ToastKind::error);
        return;
    }
    auto *d = new MarketDialog(QStringLiteral("下载命令"), true, this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("确定要下载该命令吗？"), body));
    auto *link = new QLabel(QStringLiteral("<a href=\"agreement\" style=\"color:#64B5F6\">"
                                           "请务必阅读命令下载协议（下载即同意）</a>"),
                            body);
    link->setObjectName(QStringLiteral("agreementLink"));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, d, [this, d] { showCommandAgreement(d); });
    column->addWidget(link);
    d->addContent(body);
    d->addButton(QStringLiteral("取消"), false);
    d->addButton(QStringLiteral("确定"), true);
    QPointer<CommandMarketLogic> logic(_logic);
    connect(d, &QDialog::accepted, _logic, [logic, record] {
        if (logic) {
            startDetached(logic->downloadCommand(record));
        }
    });
    d->open();
}

void CommandMarketPage::showCommandAgreement(QWidget *over) {
    auto *d = new MarketDialog(QStringLiteral("命令下载协议"), true, over ? over : this);
    auto *text = new QLabel(agreementText());
    text->setObjectName(QStringLiteral("agreementText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(text);
    area->setFixedSize(420, 220);
    area->setStyleSheet(QStringLiteral("background: transparent;"));
    d->addContent(area);
    d->addButton(QStringLiteral("已了解"), true);
    d->open();
}

void CommandMarketPage::removeCommand(const CommandMarketModel &record) {
    auto *d = new MarketDialog(QStringLiteral("确认"), true, this);
    d->addContent(new QLabel(QStringLiteral("确定要从命令市场中删除分享的命令吗？")));
    d->addButton(QStringLiteral("取消"), false);
    d->addButton(QStringLiteral("确定"), true);
    QPointer<CommandMarketLogic> logic(_logic);
    connect(d, &QDialog::accepted, _logic, [logic, record] {
        if (logic) {
            startDetached(logic->removeCommand(record));
        }
    });
    d->open();
}

} // namespace tolvex
