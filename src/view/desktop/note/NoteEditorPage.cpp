#include "view/desktop/note/NoteEditorPage.h"

#include "core/common/util/Task.h"
#include "core/logic/pages/notes/NotesLogic.h"
#include "view/desktop/note/NoteTextEdit.h"
#include "view/desktop/note/NoteTitleBar.h"
#include "view/desktop/note/delta/DeltaCodec.h"
#include "view/desktop/note/delta/DeltaFormats.h"
#include "core/common/theme/CustomAppTheme.h"
#include "view/common/SearchField.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvex {

namespace noteeditor {

using Attrs = nlohmann::ordered_json;

QIcon swatch(const QColor &color) {
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(color.isValid() ? QBrush(color) : QBrush(Qt::NoBrush));
    p.drawRect(0, 0, 13, 13);
    if (!color.isValid()) {
        p.drawLine(0, 13, 13, 0);
    }
    return QIcon(pm);
}

const char *const kPalette[] = {"#000000", "#e60000", "#ff9900", "#ffff00", "#008a00",
                                "#0066cc", "#9933ff", "#ffffff", "#888888", "#facccc"};

} // namespace noteeditor

NoteEditorPage::NoteEditorPage(NotesLogic &logic, std::shared_ptr<NoteModel> note, QWidget *parent)
    : QWidget(parent), _logic(logic), _note(std::move(note)) {
    setObjectName(QStringLiteral("NoteEditorPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new NoteTitleBar(_note->title, this);
    layout->addWidget(_bar);
    connect(_bar, &NoteTitleBar::titleEdited, this, [this](const QString &title) {
        _note->title = title;
        _titleChanged = true;
    });
    connect(_bar, &NoteTitleBar::backTapped, this, &NoteEditorPage::back);

    _edit = new NoteTextEdit(this);
    _buildToolbar();
    layout->addWidget(_toolbar);
    // The usual keys of the first toolbar buttons, while the document has the focus.
    for (const auto &[keys, attribute] : {std::pair{QKeySequence::Bold, "bold"}, std::pair{QKeySequence::Italic, "italic"},
                                          std::pair{QKeySequence::Underline, "underline"}}) {
        auto *shortcut = new QShortcut(QKeySequence(keys), _edit);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, key = std::string(attribute)] { _toggleInline(key, true); });
    }

    _searchBar = new QWidget(this);
    auto *sl = new QHBoxLayout(_searchBar);
    sl->setContentsMargins(12, 2, 12, 2);
    _search = new QLineEdit(_searchBar);
    _search->setObjectName(QStringLiteral("noteSearch"));
    _search->setPlaceholderText(QStringLiteral("查找"));
    SearchField::addClearButton(_search, CustomAppTheme::currentColors().hintColor);
    sl->addStretch(1);
    sl->addWidget(_search);
    connect(_search, &QLineEdit::returnPressed, this, &NoteEditorPage::_findNext);
    _searchBar->hide();
    layout->addWidget(_searchBar);

    const auto ops = DeltaCodec::parse(_note->content);
    _raw = !ops.has_value();
    if (_raw) {
        _rawRow = new QWidget(this);
        _rawRow->setObjectName(QStringLiteral("rawNoticeRow"));
        _rawRow->setStyleSheet(QStringLiteral("#rawNoticeRow{background:rgba(255,170,0,45);}"));
        auto *rl = new QHBoxLayout(_rawRow);
        rl->setContentsMargins(12, 6, 12, 6);
        _rawNotice = new QLabel(QStringLiteral("这条笔记的内容不是可识别的富文本格式，下面以只读方式显示原文；"
                                               "不编辑就不会改动它。"),
                                _rawRow);
        _rawNotice->setObjectName(QStringLiteral("rawNotice"));
        _rawNotice->setWordWrap(true);
        auto *unlock = new QPushButton(QStringLiteral("编辑"), _rawRow);
        unlock->setObjectName(QStringLiteral("editRaw"));
        unlock->setToolTip(QStringLiteral("作为普通文本编辑；保存后原内容会被替换"));
        rl->addWidget(_rawNotice, 1);
        rl->addWidget(unlock);
        layout->addWidget(_rawRow);
        _edit->setPlainText(_note->content);
        _edit->document()->setModified(false);
        _edit->setReadOnly(true);
        _toolbar->setEnabled(false);
        connect(unlock, &QPushButton::clicked, this, [this] {
            _raw = false;
            _rawRow->hide();
            _edit->setReadOnly(false);
            _toolbar->setEnabled(true);
            _edit->document()->setModified(true);
            _edit->setFocus();
        });
    } else {
        DeltaCodec::load(*_edit->document(), *ops);
    }
    layout->addWidget(_edit, 1);
    _saverToken = _logic.setOpenEditor([this]() -> std::shared_ptr<NoteModel> {
        if (!hasUnsavedChanges()) {
            return nullptr;
        }
        commit();
        return _note;
    });
}

NoteEditorPage::~NoteEditorPage() { _logic.clearOpenEditor(_saverToken); }

QToolButton *NoteEditorPage::button(const QString &name) const { return _toolbar->findChild<QToolButton *>(name); }

QToolButton *NoteEditorPage::_addButton(const QString &name, const QString &glyph, const QString &tip) {
    auto *b = new QToolButton(_toolbar);
    b->setObjectName(name);
    b->setText(glyph);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumSize(28, 28);
    static_cast<QHBoxLayout *>(_toolbar->layout())->addWidget(b);
    return b;
}

void NoteEditorPage::_buildToolbar() {
    _toolbar = new QWidget(this);
    _toolbar->setObjectName(QStringLiteral("noteToolbar"));
    _toolbar->setStyleSheet(QStringLiteral("QToolButton{font-size:14px;border:none;border-radius:4px;padding:2px 4px;}"
                                           "QToolButton:hover{background:rgba(128,128,128,50);}"
                                           "QToolButton::menu-indicator{image:none;}"));
    auto *row = new QHBoxLayout(_toolbar);
    row->setContentsMargins(8, 2, 8, 4);
    row->setSpacing(2);
    row->addStretch(1);
    connect(_addButton(QStringLiteral("undo"), QStringLiteral("↶"), QStringLiteral("撤销")), &QToolButton::clicked,
            _edit, &QTextEdit::undo);
    connect(_addButton(QStringLiteral("redo"), QStringLiteral("↷"), QStringLiteral("重做")), &QToolButton::clicked,
            _edit, &QTextEdit::redo);
    _addInlineButtons();
    _addLineButtons();
    _addEditButtons();
    row->addStretch(1);
}

// Size, the character styles, colours and clearing: what marks a run of text.
void NoteEditorPage::_addInlineButtons() {
    auto *size = _addButton(QStringLiteral("size"), QStringLiteral("字号"), QStringLiteral("字号"));
    auto *sizeMenu = new QMenu(size);
    const std::pair<QString, DeltaFormats::Attrs> sizes[] = {{QStringLiteral("小"), "small"},
                                                             {QStringLiteral("正常"), nullptr},
                                                             {QStringLiteral("大"), "large"},
                                                             {QStringLiteral("特大"), "huge"}};
    for (const auto &entry : sizes) {
        const DeltaFormats::Attrs value = entry.second;
        connect(sizeMenu->addAction(entry.first), &QAction::triggered, this, [this, value] {
            QTextCursor c = _edit->textCursor();
            DeltaFormats::setInline(c, "size", value);
            _keepCursor(c);
        });
    }
    size->setMenu(sizeMenu);
    size->setPopupMode(QToolButton::InstantPopup);

    const std::tuple<QString, QString, QString, std::string, DeltaFormats::Attrs> inlineButtons[] = {
        {QStringLiteral("bold"), QStringLiteral("B"), QStringLiteral("粗体"), "bold", true},
        {QStringLiteral("italic"), QStringLiteral("I"), QStringLiteral("斜体"), "italic", true},
        {QStringLiteral("underline"), QStringLiteral("U"), QStringLiteral("下划线"), "underline", true},
        {QStringLiteral("strike"), QStringLiteral("S"), QStringLiteral("删除线"), "strike", true},
        {QStringLiteral("code"), QStringLiteral("</>"), QStringLiteral("行内代码"), "code", true},
        {QStringLiteral("sub"), QStringLiteral("x₂"), QStringLiteral("下标"), "script", "sub"},
        {QStringLiteral("super"), QStringLiteral("x²"), QStringLiteral("上标"), "script", "super"},
    };
    for (const auto &[name, glyph, tip, keyRef, valueRef] : inlineButtons) {
        const std::string key = keyRef;
        const DeltaFormats::Attrs value = valueRef;
        auto *b = _addButton(name, glyph, tip);
        QFont f = b->font();
        f.setBold(name == QLatin1String("bold"));
        f.setItalic(name == QLatin1String("italic"));
        f.setUnderline(name == QLatin1String("underline"));
        f.setStrikeOut(name == QLatin1String("strike"));
        b->setFont(f);
        connect(b, &QToolButton::clicked, this, [this, key, value] { _toggleInline(key, value); });
    }

    for (const auto &[name, tip, key] :
         {std::tuple{QStringLiteral("color"), QStringLiteral("文字颜色"), "color"},
          std::tuple{QStringLiteral("background"), QStringLiteral("背景颜色"), "background"}}) {
        auto *b = _addButton(name, name == QLatin1String("color") ? QStringLiteral("A") : QStringLiteral("▇"), tip);
        auto *menu = new QMenu(b);
        connect(menu->addAction(noteeditor::swatch(QColor()), QStringLiteral("默认")), &QAction::triggered, this,
                [this, k = std::string(key)] {
                    QTextCursor c = _edit->textCursor();
                    DeltaFormats::setInline(c, k, nullptr);
                    _keepCursor(c);
                });
        for (const char *hex : noteeditor::kPalette) {
            connect(menu->addAction(noteeditor::swatch(QColor(QLatin1String(hex))), QString::fromLatin1(hex)),
                    &QAction::triggered, this, [this, k = std::string(key), hex] {
                        QTextCursor c = _edit->textCursor();
                        DeltaFormats::setInline(c, k, hex);
                        _keepCursor(c);
                    });
        }
        b->setMenu(menu);
        b->setPopupMode(QToolButton::InstantPopup);
    }

    connect(_addButton(QStringLiteral("clean"), QStringLiteral("Tx"), QStringLiteral("清除格式")),
            &QToolButton::clicked, this, [this] {
                QTextCursor c = _edit->textCursor();
                DeltaFormats::clearInline(c);
                _keepCursor(c);
            });
}

// Headings, lists, code blocks, quotes and indents: what marks whole lines.
void NoteEditorPage::_addLineButtons() {
    auto *header = _addButton(QStringLiteral("header"), QStringLiteral("H"), QStringLiteral("标题"));
    auto *headerMenu = new QMenu(header);
    connect(headerMenu->addAction(QStringLiteral("正文")), &QAction::triggered, this, [this] {
        QTextCursor c = _edit->textCursor();
        DeltaFormats::setLine(c, "header", nullptr);
    });
    for (int level = 1; level <= 6; ++level) {
        connect(headerMenu->addAction(QStringLiteral("标题 %1").arg(level)), &QAction::triggered, this, [this, level] {
            QTextCursor c = _edit->textCursor();
            DeltaFormats::setLine(c, "header", level);
        });
    }
    header->setMenu(headerMenu);
    header->setPopupMode(QToolButton::InstantPopup);

    const std::tuple<QString, QString, QString, std::string, DeltaFormats::Attrs> lineButtons[] = {
        {QStringLiteral("ordered"), QStringLiteral("1."), QStringLiteral("编号列表"), "list", "ordered"},
        {QStringLiteral("bullet"), QStringLiteral("•"), QStringLiteral("项目列表"), "list", "bullet"},
        {QStringLiteral("check"), QStringLiteral("☑"), QStringLiteral("待办列表"), "list", "unchecked"},
        {QStringLiteral("codeBlock"), QStringLiteral("{ }"), QStringLiteral("代码块"), "code-block", true},
        {QStringLiteral("blockquote"), QStringLiteral("❝"), QStringLiteral("引用"), "blockquote", true},
    };
    for (const auto &[name, glyph, tip, keyRef, valueRef] : lineButtons) {
        const std::string key = keyRef;
        const DeltaFormats::Attrs value = valueRef;
        connect(_addButton(name, glyph, tip), &QToolButton::clicked, this,
                [this, key, value] { _toggleLine(key, value); });
    }
    connect(_addButton(QStringLiteral("indentMore"), QStringLiteral("⇥"), QStringLiteral("增加缩进")),
            &QToolButton::clicked, this, [this] {
                QTextCursor c = _edit->textCursor();
                DeltaFormats::shiftIndent(c, 1);
            });
    connect(_addButton(QStringLiteral("indentLess"), QStringLiteral("⇤"), QStringLiteral("减少缩进")),
            &QToolButton::clicked, this, [this] {
                QTextCursor c = _edit->textCursor();
                DeltaFormats::shiftIndent(c, -1);
            });
}

// Links, search and the clipboard.
void NoteEditorPage::_addEditButtons() {
    connect(_addButton(QStringLiteral("link"), QStringLiteral("🔗"), QStringLiteral("链接")), &QToolButton::clicked,
            this, [this] {
                auto *ask = new QInputDialog(this);
                ask->setAttribute(Qt::WA_DeleteOnClose);
                ask->setObjectName(QStringLiteral("linkDialog"));
                ask->setLabelText(QStringLiteral("链接地址（留空则去掉链接）"));
                ask->setTextValue(
                    QString::fromStdString(DeltaFormats::inlineAt(_edit->textCursor(), "link").is_string()
                                               ? DeltaFormats::inlineAt(_edit->textCursor(), "link").get<std::string>()
                                               : std::string()));
                connect(ask, &QInputDialog::textValueSelected, this, [this](const QString &url) {
                    QTextCursor c = _edit->textCursor();
                    DeltaFormats::setInline(c, "link",
                                            url.trimmed().isEmpty() ? DeltaFormats::Attrs(nullptr)
                                                                    : DeltaFormats::Attrs(url.trimmed().toStdString()));
                });
                ask->open();
            });
    connect(_addButton(QStringLiteral("search"), QStringLiteral("🔍"), QStringLiteral("查找")), &QToolButton::clicked,
            this, [this] {
                _searchBar->setVisible(!_searchBar->isVisible());
                if (_searchBar->isVisible()) {
                    _search->setFocus();
                    _search->selectAll();
                }
            });
    connect(_addButton(QStringLiteral("cut"), QStringLiteral("✂"), QStringLiteral("剪切")), &QToolButton::clicked,
            _edit, &QTextEdit::cut);
    connect(_addButton(QStringLiteral("copy"), QStringLiteral("⧉"), QStringLiteral("复制")), &QToolButton::clicked,
            _edit, &QTextEdit::copy);
    connect(_addButton(QStringLiteral("paste"), QStringLiteral("📋"), QStringLiteral("粘贴")), &QToolButton::clicked,
            _edit, &QTextEdit::paste);
}

void NoteEditorPage::_toggleInline(const std::string &key, const DeltaFormats::Attrs &on) {
    QTextCursor c = _edit->textCursor();
    const DeltaFormats::Attrs now = DeltaFormats::inlineAt(c, key);
    DeltaFormats::setInline(c, key, now == on ? DeltaFormats::Attrs(nullptr) : on);
    _keepCursor(c);
}

void NoteEditorPage::_toggleLine(const std::string &key, const DeltaFormats::Attrs &on) {
    QTextCursor c = _edit->textCursor();
    const DeltaFormats::Attrs line = DeltaFormats::currentLineAttrs(c.block());
    DeltaFormats::Attrs now = nullptr;
    if (line.is_object() && line.contains(key)) {
        now = line[key];
    }
    // A check list counts as on whether its item is ticked or not.
    const bool isOn = now == on || (key == "list" && on == "unchecked" && now == "checked");
    DeltaFormats::setLine(c, key, isOn ? DeltaFormats::Attrs(nullptr) : on);
}

void NoteEditorPage::_findNext() {
    const QString text = _search->text();
    if (text.isEmpty()) {
        return;
    }
    if (!_edit->find(text, QTextDocument::FindCaseSensitively)) {
        QTextCursor start = _edit->textCursor();
        start.movePosition(QTextCursor::Start);
        _edit->setTextCursor(start);
        _edit->find(text, QTextDocument::FindCaseSensitively);
    }
}

void NoteEditorPage::_keepCursor(const QTextCursor &cursor) {
    _edit->setTextCursor(cursor);
    if (!cursor.hasSelection()) {
        // What is typed next takes the new attributes.
        _edit->setCurrentCharFormat(cursor.charFormat());
    }
}

bool NoteEditorPage::hasUnsavedChanges() const {
    return !_committed ? (_titleChanged || _edit->document()->isModified()) : false;
}

void NoteEditorPage::commit() {
    if (!_raw) {
        const auto ops = DeltaCodec::save(*_edit->document());
        _note->content = QString::fromStdString(ops.dump());
        _note->plainText = DeltaCodec::plainText(ops);
    }
    _note->updatedAt = _logic.now();
    _edit->document()->setModified(false);
    _titleChanged = false;
}

void NoteEditorPage::back() {
    commit();
    _committed = true;
    startDetached(_logic.updateNote(_note));
    _logic.closeEditor();
}

} // namespace tolvex
