#include "view/desktop/term/side/TermEditor.h"

#include "core/common/theme/CustomAppTheme.h"

#include "view/common/TermIcons.h"
#include "view/common/widget/Snackbar.h"

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QStringDecoder>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvex {

namespace {

constexpr int kEditorTextSize = 16;
constexpr int kFoldMarginWidth = 20;
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

QToolButton *editorBarButton(const QIcon &icon, const QString &tip, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QFont editorFont() {
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    // Scintilla sizes text in points only: a pixel-sized font draws at -1 pt.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    f.setPointSizeF(kEditorTextSize * 72.0 / dpi);
    return f;
}

} // namespace

TermEditor::TermEditor(QString path, QWidget *parent)
    : QWidget(parent), filePath(std::move(path)), _grammar(grammarForPath(filePath)) {
    setObjectName(QStringLiteral("termEditor"));
    const QColor iconColor = palette().color(QPalette::WindowText);

    auto *top = new QWidget(this);
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(8, 4, 4, 4);
    _title = new QLabel(QFileInfo(filePath).fileName(), top);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(16);
    _title->setFont(titleFont);
    _saveButton =
        editorBarButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("保存 (Ctrl+S)"), top);
    _searchButton = editorBarButton(termIcon(TermIconKind::search, iconColor), QStringLiteral("搜索"), top);
    topRow->addWidget(_title, 1);
    topRow->addWidget(_saveButton);
    topRow->addWidget(_searchButton);

    _searchBar = new QWidget(this);
    auto *searchRow = new QHBoxLayout(_searchBar);
    searchRow->setContentsMargins(8, 0, 4, 4);
    _searchField = new QLineEdit(_searchBar);
    _searchField->setPlaceholderText(QStringLiteral("查找内容..."));
    _findNextButton =
        editorBarButton(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("查找下一个"), _searchBar);
    _closeSearchButton =
        editorBarButton(termIcon(TermIconKind::close, iconColor), QStringLiteral("关闭搜索"), _searchBar);
    searchRow->addWidget(_searchField, 1);
    searchRow->addWidget(_findNextButton);
    searchRow->addWidget(_closeSearchButton);
    _searchBar->hide();

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, palette().color(QPalette::Mid));
    divider->setPalette(dividerPalette);

    _editor = new QsciScintilla(this);
    _buildEditor();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    column->addWidget(_searchBar);
    column->addWidget(divider);
    column->addWidget(_editor, 1);

    connect(_saveButton, &QToolButton::clicked, this, &TermEditor::save);
    connect(_searchButton, &QToolButton::clicked, this, [this] { setSearchShown(_searchBar->isHidden()); });
    connect(_searchField, &QLineEdit::returnPressed, this, &TermEditor::findNext);
    connect(_findNextButton, &QToolButton::clicked, this, &TermEditor::findNext);
    connect(_closeSearchButton, &QToolButton::clicked, this, [this] { setSearchShown(false); });
    auto *saveKey = new QShortcut(QKeySequence::Save, this);
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, &TermEditor::save);

    _load();
}

void TermEditor::_buildEditor() {
    const QFont font = editorFont();
    _editor->setUtf8(true);
    _editor->setFont(font);
    // Atom One Light, and a dark counterpart on the dark theme, where a white editor glares.
    const EditorScheme scheme = EditorScheme::forTheme(CustomAppTheme::currentColors().dark);
    applyEditorScheme(_editor, scheme);
    _editor->setMarginsFont(font);
    _editor->setMarginType(0, QsciScintilla::NumberMargin);
    _editor->setMarginLineNumbers(0, true);
    _editor->setMarginWidth(0, QStringLiteral("00000"));
    _editor->setMarginWidth(1, 0);
    _editor->setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
    _editor->setMarginWidth(2, kFoldMarginWidth);
    _editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    _editor->setLexer(makeEditorLexer(_grammar, font, _editor, scheme));
}

void TermEditor::_load() {
    _loaded = false;
    QFile file(filePath);
    if (!QFileInfo(filePath).isFile()) {
        _loadError = QStringLiteral("文件不存在：") + filePath;
    } else if (!file.open(QIODevice::ReadOnly)) {
        _loadError = QStringLiteral("无法读取文件：%1（%2）").arg(filePath, file.errorString());
    } else {
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            _loadError = QStringLiteral("无法读取文件：%1（%2）").arg(filePath, file.errorString());
        } else if (bytes.contains('\0')) {
            // The editor stops at a NUL byte; saving would cut the file there.
            _loadError = QStringLiteral("不是文本文件：") + filePath;
        } else {
            _hadBom = bytes.startsWith(kUtf8Bom);
            if (_hadBom) {
                bytes.remove(0, 3);
            }
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8.decode(bytes);
            if (utf8.hasError()) {
                _loadError = QStringLiteral("文件不是有效的 UTF-8 文本：") + filePath;
            } else {
                _text = text;
                _loaded = true;
                _loadError.clear();
            }
        }
    }
    _editor->setText(_text);
    _editor->setModified(false);
    // What cannot be saved is not offered for editing either.
    _editor->setReadOnly(!_loaded);
}

void TermEditor::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Once the editor sits in its window, so the bar goes there; queued, as
    // a panel around the editor raises itself after its content is shown.
    if (!_reportedLoad && !_loaded) {
        QTimer::singleShot(0, this, [this] { Snackbar::show(QStringLiteral("错误"), _loadError, 2000, window()); });
    }
    _reportedLoad = true;
}

void TermEditor::save() {
    if (!_loaded) {
        Snackbar::show(QStringLiteral("保存失败"), QStringLiteral("文件未能载入，不能保存：") + _loadError, 2000,
                       window());
        return;
    }
    QByteArray bytes = _editor->text().toUtf8();
    if (_hadBom) {
        bytes.prepend(kUtf8Bom);
    }
    // Written beside the file and renamed over it: a failed write leaves the old content.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        Snackbar::show(QStringLiteral("保存失败"), file.errorString(), 2000, window());
        return;
    }
    _editor->setModified(false);
    Snackbar::show(QStringLiteral("提示"), QStringLiteral("内容已保存"), 800, window());
}

int TermEditor::_position(LineColumn at) const {
    const QString text = _editor->text();
    const qsizetype offset = std::min(offsetOf(text, at), text.size());
    return int(QStringView(text).left(offset).toUtf8().size());
}

LineColumn TermEditor::_lineColumn(int position) const {
    const QString text = _editor->text();
    const QByteArray bytes = text.toUtf8();
    const qsizetype offset = QString::fromUtf8(bytes.left(std::max(0, position))).size();
    return lineColumnOf(text, offset);
}

TextMatch TermEditor::selection() const {
    const int start = int(_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
    const int end = int(_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
    return {_lineColumn(start), _lineColumn(end)};
}

void TermEditor::select(const TextMatch &range) {
    const int start = _position(range.start);
    const int end = _position(range.end);
    _editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, start, end);
    _editor->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
}

void TermEditor::findNext() {
    const QString query = _searchField->text();
    if (query.isEmpty()) {
        return;
    }
    const std::optional<TextMatch> match = findNextMatch(_editor->text(), query, selection().end);
    if (!match) {
        Snackbar::show(QStringLiteral("提示"), QStringLiteral("未找到 \"%1\"").arg(query), 2000, window());
        return;
    }
    select(*match);
}

void TermEditor::setSearchShown(bool shown) {
    _searchBar->setVisible(shown);
    if (shown) {
        _searchField->setFocus();
    } else {
        _searchField->clear();
        _editor->setFocus();
    }
}

} // namespace tolvex
