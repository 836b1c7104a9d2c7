#include "view/desktop/term/TermWidget.h"

#include "view/desktop/term/KeyLabel.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/theme/TermTheme.h"
#include "core/common/util/ColorUtil.h"
#include "core/common/util/Task.h"
#include "core/http/TermApi.h"
#include "core/i18n/Messages.h"
#include "core/logic/ai/AiLogic.h"
#include "core/logic/command_hint/ShortcutSearchService.h"
#include "core/logic/config/ConfigServiceLogic.h"
#include "core/logic/highlight/HighlightServiceLogic.h"
#include "core/model/shortcut/ShortcutModel.h"
#include "emulator/core/Terminal.h"
#include "emulator/core/input/TerminalKey.h"
#include "emulator/ui/TerminalController.h"
#include "session/term/TermLogic.h"
#include "view/common/widget/NewFeaturesCarousel.h"
#include "view/desktop/term/TermFeatures.h"
#include "view/desktop/home/ConfirmOverlay.h"
#include "view/desktop/term/TermViewIcons.h"
#include "view/desktop/term/TerminalContainer.h"
#include "view/desktop/term/widget/DisconnectedCard.h"
#include "view/desktop/term/widget/command_hint/CommandHintPopup.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvex {

namespace {

template <class T>
T *findOrPut() {
    if (T *present = Registry::tryFind<T>()) {
        return present;
    }
    return Registry::put<T>();
}

Rx<QString> &paneKey(int index) {
    TermState &state = findOrPut<TermLogic>()->state;
    return index == 1 ? state.currentSplitKey : state.currentKey;
}

std::optional<double> decimalOf(const ConfigValue &value) {
    if (const auto *i = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*i);
    }
    if (const auto *s = std::get_if<QString>(&value)) {
        bool ok = false;
        const double d = s->trimmed().toDouble(&ok);
        if (ok && std::isfinite(d)) {
            return d;
        }
    }
    return std::nullopt;
}

bool isTrue(const std::optional<ConfigValue> &value) {
    if (!value) {
        return false;
    }
    if (const auto *b = std::get_if<bool>(&*value)) {
        return *b;
    }
    return false;
}

bool isFalse(const std::optional<ConfigValue> &value) {
    if (!value) {
        return false;
    }
    if (const auto *b = std::get_if<bool>(&*value)) {
        return !*b;
    }
    return false;
}

std::optional<std::int64_t> integerOf(const std::optional<ConfigValue> &value) {
    if (!value) {
        return std::nullopt;
    }
    if (const auto *i = std::get_if<std::int64_t>(&*value)) {
        return *i;
    }
    if (const auto d = decimalOf(*value)) {
        return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

// An answer rendered the way its text form reads: texts as they are, without
// quotes or escapes, so a tagged JSON inside a text stays readable.
void appendTextForm(const Json &j, QString &out) {
    if (j.is_string()) {
        out += QString::fromStdString(j.get<std::string>());
    } else if (j.is_object()) {
        out += QLatin1Char('{');
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!first) {
                out += QStringLiteral(", ");
            }
            first = false;
            out += QString::fromStdString(it.key()) + QStringLiteral(": ");
            appendTextForm(it.value(), out);
        }
        out += QLatin1Char('}');
    } else if (j.is_array()) {
        out += QLatin1Char('[');
        bool first = true;
        for (const auto &v : j) {
            if (!first) {
                out += QStringLiteral(", ");
            }
            first = false;
            appendTextForm(v, out);
        }
        out += QLatin1Char(']');
    } else {
        out += QString::fromStdString(j.dump());
    }
}

// The command the assistant proposed: the first "<结果>{...}</结果>" whose JSON
// holds the texts "command" and "description".
std::optional<std::pair<QString, QString>> proposedCommand(const Json &answer) {
    QString text;
    appendTextForm(answer, text);
    static const QRegularExpression tagged(QStringLiteral("<结果>\\s*(\\{[\\s\\S]*?\\})\\s*</结果>"));
    const QRegularExpressionMatch m = tagged.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const Json parsed = Json::parse(m.captured(1).toStdString(), nullptr, false);
    if (!parsed.is_object() || !parsed.contains("command") || !parsed.contains("description") ||
        !parsed["command"].is_string() || !parsed["description"].is_string()) {
        return std::nullopt;
    }
    return std::make_pair(QString::fromStdString(parsed["command"].get<std::string>()),
                          QString::fromStdString(parsed["description"].get<std::string>()));
}

QString lastLineOf(const emu::Buffer &buffer) {
    QString all;
    const auto &lines = buffer.lines();
    for (int i = 0; i < lines.length(); ++i) {
        all += QString::fromStdU32String(lines.get(i)->getText());
        all += QLatin1Char('\n');
    }
    all = all.trimmed();
    const int cut = all.lastIndexOf(QLatin1Char('\n'));
    return cut < 0 ? all : all.mid(cut + 1);
}

// Holds the session alive while its reconnect runs.
QCoro::Task<> reconnectSession(std::shared_ptr<TermModel> session, DataWrittenController *announcements) {
    co_await session->reConnect(announcements);
}

// The stacked content of the view: children are laid out by the owner.
class PaneStack : public QWidget {
public:
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        if (onResize) {
            onResize();
        }
    }
};

} // namespace

TermWidget::TermWidget(int index, QWidget *parent) : QWidget(parent), nowKey(paneKey(index)), _index(index) {
    termLogic = findOrPut<TermLogic>();
    termState = &termLogic->state;
    aiLogic = findOrPut<AiLogic>();
    configServiceLogic = findOrPut<ConfigServiceLogic>();
    highlightState = findOrPut<HighlightServiceLogic>()->state;

    checkPath = [](std::shared_ptr<TermModel> s, QString path) -> QCoro::Task<bool> {
        auto test = s->checkServerPathExist(std::move(path));
        const bool exists = co_await std::move(test);
        co_return exists;
    };
    recolor = [](TermModel &s, const QString &pattern, std::uint32_t fg, std::uint32_t bg) {
        s.changeTextColorExp(pattern, fg, bg);
    };

    auto *stack = new PaneStack;
    _container = new TerminalContainer(stack, [this](QSize size) { terminalAreaSize.set(size); }, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_container);

    _placeholder = new QWidget(stack);
    {
        auto *col = new QVBoxLayout(_placeholder);
        col->addStretch();
        auto *icon = new QLabel(_placeholder);
        icon->setObjectName(QStringLiteral("placeholderIcon"));
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(termViewIcon(QStringLiteral("terminal"), 32, QColor(0x88, 0x88, 0x88), devicePixelRatioF()));
        auto *label = new QLabel(Messages::tr(QStringLiteral("终端区")), _placeholder);
        label->setObjectName(QStringLiteral("placeholderText"));
        label->setAlignment(Qt::AlignCenter);
        QFont f = label->font();
        f.setPixelSize(12);
        label->setFont(f);
        col->addWidget(icon);
        col->addWidget(label);
        col->addStretch();
    }
    _placeholder->hide();
    _card = new DisconnectedCard(stack);
    _card->hide();
    _popup = new CommandHintPopup(stack);
    _popup->hide();
    stack->onResize = [this] { _updateOverlays(); };

    // Creating the view state.
    termState->shortcuts.watch(this, [this] { termLogic->showShortcutOverlayWidget(); });
    startDetached(loadConfig());
    startDetached(termLogic->loadFontFamilyTerm());
    connect(termLogic->dataWrittenController, &DataWrittenController::dataWritten, this,
            [this] { _markHighlightDirty(); });
    QPointer<TermWidget> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) {
                return;
            }
            NewFeaturesCarousel::show(termNewFeatures());
        },
        Qt::QueuedConnection);

    // Rebuilding.
    nowKey.watch(this, [this] { _rebuild(); });
    termState->focusedPane.watch(this, [this] { _claimFocus(); });
    (index == 1 ? termState->splitTerms : termState->terms).watch(this, [this] { _rebuild(); });
    termState->panelTransitioning.watch(this, [this] { _updateOverlays(); });
    termState->fontFamily.watch(this, [this] { applyFont(); });
    hints.watch(this, [this] { _updateOverlays(); });
    commandInput.watch(this, [this] { _updateOverlays(); });
    selectedIndex.watch(this, [this] { _updateOverlays(); });
    popupOffset.watch(this, [this] { _updateOverlays(); });
    aiLoading.watch(this, [this] { _popup->setLoading(aiLoading.value()); });
    TermTheme::currentThemeName().watch(this, [this] { _applyTheme(); });
    CustomAppTheme::watch(this, [this] { _applyTheme(); });
    backGroundImg().watch(this, [this] { _applyTheme(); });
    _rebuild();
}

TermWidget::~TermWidget() = default;

std::shared_ptr<TermModel> TermWidget::session() const {
    const TermMap &map = _index == 1 ? termState->splitTerms : termState->terms;
    const auto *found = map.get(nowKey.value());
    return found ? *found : nullptr;
}

// ---- Building ---------------------------------------------------------------

void TermWidget::_rebuild() {
    std::shared_ptr<TermModel> s = session();
    if (s != _shown) {
        _attach(s);
    }
    _updateOverlays();
}

void TermWidget::_attach(const std::shared_ptr<TermModel> &s) {
    disconnect(_stateConnection);
    _shown = s;
    if (!s) {
        if (_view) {
            _view->hide();
        }
        return;
    }
    if (!_view) {
        _view = new emu::TerminalView(s->terminal, s->terminalController.get(), _container->child());
        _view->setPadding(QMargins(20, 10, 8, 10));
        _view->setAutofocus(true);
        _view->setCursorType(emu::TerminalCursorType::block);
        _view->setKeyShortcuts(emu::TerminalShortcuts{});
        _view->viewport()->installEventFilter(this);
        _view->installEventFilter(this);
        _view->onKeyEvent = [this](QKeyEvent *e) { return handleKeyEvent(e); };
        _view->onTextInsert = [this](const QString &text, const QRectF &rect, const QRectF &) {
            startDetached(onTextInsert(text, rect));
        };
        _view->onSelectionEnd = [this](const QString &text) { startDetached(onSelectionEnd(text)); };
        _view->onSecondaryTapDown = [this](QPointF position, emu::CellOffset) {
            startDetached(onRightClick(position));
        };
        _view->lower();
        _card->setBackdrop(_view);
        _applyTheme();
    } else {
        _view->setTerminal(s->terminal);
        _view->setController(s->terminalController.get());
    }
    applyFont();
    _stateConnection = s->connectionState.watch(this, [this] { _updateOverlays(); });
    _view->show();
    _claimFocus();
    _markHighlightDirty();
}

void TermWidget::_updateOverlays() {
    QWidget *stack = _container->child();
    const QRect area = stack->rect();
    const bool transitioning = termState->panelTransitioning.value();
    const std::shared_ptr<TermModel> s = _shown;
    _placeholder->setGeometry(area);
    _placeholder->setVisible(transitioning && s);
    if (_view) {
        // The terminal keeps its size while the right panel moves.
        if (!transitioning) {
            _view->setGeometry(area);
        }
        _view->setVisible(s && !transitioning);
    }
    const bool disconnected = s && s->connectionState.value() == TermModel::Disconnected;
    const int cardWidth = std::min(420, std::max(0, area.width() - 40));
    _card->setGeometry((area.width() - cardWidth) / 2, (area.height() - DisconnectedCard::kHeight) / 2, cardWidth,
                       DisconnectedCard::kHeight);
    _card->setVisible(disconnected);
    if (disconnected) {
        _card->raise();
    }

    _popup->setHints(hints.items());
    _popup->setSelectedIndex(selectedIndex.value());
    _popup->move(popupOffset.value());
    const bool showPopup = s && !hints.empty() && !commandInput.value().isEmpty();
    _popup->setVisible(showPopup);
    if (showPopup) {
        _popup->raise();
    }
}

emu::TerminalTheme TermWidget::builtInTheme() {
    const AppColorScheme colors = CustomAppTheme::currentColors();
    QColor selection(0, 0, 0);
    selection.setAlphaF(0.5);
    QColor foreground = colors.dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    foreground.setAlphaF(colors.dark ? 0.8 : 0.87);
    emu::TerminalTheme t = emu::TerminalTheme::fromArgb(
        {0xAAAEAFAD, 0, 0, 0, 0xFF000000, 0xFFCD3131, 0xFF0DBC79, 0xFFE5E510, 0xFF2472C8, 0xFFBC3FBC, 0xFF11A8CD,
         0xFFE5E5E5, 0xFF666666, 0xFFF14C4C, 0xFF23D18B, 0xFFF5F543, 0xFF3B8EEA, 0xFFD670D6, 0xFF29B8DB, 0xFFFFFFFF,
         0xFFFFFF2B, 0xFF31FF26, 0xFF000000});
    t.selection = adjustColorBrightness(selection, 1.5);
    t.foreground = foreground;
    t.background = colors.scaffoldBackground;
    return t;
}

void TermWidget::_applyTheme() {
    const AppColorScheme colors = CustomAppTheme::currentColors();
    _popup->setColors(colors.scaffoldBackground, colors.onSurface, colors.primary, colors.dark);
    _card->setColors(adjustColorBrightness(colors.scaffoldBackground, colors.dark ? 1.6 : 0.96), colors.onSurface);
    if (!_view) {
        return;
    }
    _view->setTheme(TermTheme::currentThemeName().value().isEmpty() ? builtInTheme()
                                                                     : TermTheme::currentTheme());
    _view->setBackgroundOpacity(backGroundImg().value().isEmpty() ? 1.0 : 0.0);
}

void TermWidget::applyFont() {
    if (!_view) {
        return;
    }
    emu::TerminalStyle style;
    style.fontSize = std::clamp(termState->fontSize.value(), kMinFontSize, kMaxFontSize);
    style.height = 1.2;
    style.fontFamily = termState->fontFamily.value();
    _view->setFont(style);
}

// ---- Settings ---------------------------------------------------------------

QCoro::Task<std::optional<ConfigValue>> TermWidget::_setting(QString name) {
    ConfigServiceLogic *config = configServiceLogic;
    auto task = config->loadConfig(std::move(name));
    std::shared_ptr<ConfigItem> item = co_await std::move(task);
    if (!item) {
        co_return std::nullopt;
    }
    co_return item->value;
}

QCoro::Task<> TermWidget::loadConfig() {
    QPointer<TermWidget> self(this);
    auto task = _setting(QStringLiteral("term_font_size"));
    const std::optional<ConfigValue> value = co_await std::move(task);
    if (!self || !value) {
        co_return;
    }
    if (const auto size = decimalOf(*value)) {
        termState->fontSize.set(std::clamp(*size, kMinFontSize, kMaxFontSize));
        applyFont();
    }
}

// ---- Keys -------------------------------------------------------------------

emu::TerminalKeyResult TermWidget::handleKeyEvent(QKeyEvent *event) {
    using Result = emu::TerminalKeyResult;
    const std::shared_ptr<TermModel> s = session();
    if (!s || s->host->hostType.value_or(0) == 1) {
        return Result::ignored;
    }
    if (event->type() != QEvent::KeyPress) {
        return Result::ignored;
    }
    if (const ShortcutModel *binding = matchShortcut(*event, termState->shortcuts.items())) {
        // The action runs after the event has been reported as handled.
        QPointer<TermWidget> self(this);
        const QString name = binding->name;
        QMetaObject::invokeMethod(
            this,
            [self, name] {
                if (self) {
                    startDetached(self->runShortcutAction(name));
                }
            },
            Qt::QueuedConnection);
        return Result::handled;
    }

    const int key = event->key();
    const bool keypad = event->modifiers().testFlag(Qt::KeypadModifier);
    if (key == Qt::Key_Return && !keypad) {
        if (s->connectionState.value() == TermModel::Disconnected) {
            startDetached(reconnectSession(s, termLogic->dataWrittenController));
            return Result::ignored;
        }
        processCommand(lastLineOf(s->terminal->buffer()));
        const int selected = selectedIndex.value();
        if (selected >= 0 && static_cast<std::size_t>(selected) < hints.size()) {
            startDetached(_insertCommand(hints.at(static_cast<std::size_t>(selected))));
            return Result::handled;
        }
        resetCommand();
        return Result::ignored;
    }
    if (key == Qt::Key_Backspace) {
        QString input = commandInput.value();
        if (input.isEmpty()) {
            return Result::ignored;
        }
        const bool pair = input.size() >= 2 && input.back().isLowSurrogate() && input.at(input.size() - 2).isHighSurrogate();
        input.chop(pair ? 2 : 1);
        commandInput.set(input);
        startDetached(_filterCommands(input));
        return Result::ignored;
    }
    if (hints.size() > 1 || !commandInput.value().isEmpty()) {
        switch (key) {
        case Qt::Key_Escape:
            resetCommand();
            return Result::handled;
        case Qt::Key_Space:
            return Result::ignored;
        case Qt::Key_Up:
            if (hints.empty() || selectedIndex.value() < 1) {
                return Result::handled;
            }
            selectedIndex.set(selectedIndex.value() - 1);
            _scrollHintsToSelection();
            return Result::handled;
        case Qt::Key_Down:
            if (hints.empty() || selectedIndex.value() >= static_cast<int>(hints.size()) - 1) {
                return Result::handled;
            }
            selectedIndex.set(selectedIndex.value() + 1);
            _scrollHintsToSelection();
            return Result::handled;
        default:
            break;
        }
    }
    startDetached(_filterCommands(commandInput.value()));
    return Result::ignored;
}

void TermWidget::_scrollHintsToSelection() { _popup->scrollTo(selectedIndex.value() * kHintRowHeight); }

void TermWidget::resetCommand() {
    commandInput.set(QString());
    hints.clear();
    selectedIndex.set(-1);
}

// ---- Shortcut actions -------------------------------------------------------

QString TermWidget::_selectedText() const {
    const std::shared_ptr<TermModel> s = _shown;
    if (!s || !s->terminalController) {
        return {};
    }
    const emu::Buffer &buffer = s->terminal->buffer();
    const auto range = s->terminalController->selectionIn(buffer);
    if (!range) {
        return {};
    }
    return QString::fromStdU32String(buffer.getText(*range));
}

void TermWidget::_selectScreen() {
    if (_view) {
        _view->selectAll();
    }
}

void TermWidget::_paste() {
    const std::shared_ptr<TermModel> s = _shown;
    QString text = QGuiApplication::clipboard()->text();
    if (!s || text.isEmpty()) {
        return;
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s->terminal->paste(text.toStdU32String());
}

QCoro::Task<> TermWidget::runShortcutAction(QString name) {
    const std::shared_ptr<TermModel> s = session();
    if (!s) {
        co_return;
    }
    // A key pressed by mistake must not end a live session: ask first.
    if (name == QLatin1String("close_term") && s->connectionState.value() == TermModel::Connected) {
        if (_closeConfirm) {
            co_return;
        }
        _closeConfirm = new ConfirmOverlay(Messages::tr(QStringLiteral("确定要关闭这个已连接的会话吗？")),
                                           Messages::tr(QStringLiteral("取消")), Messages::tr(QStringLiteral("确定")),
                                           window());
        const std::weak_ptr<TermModel> weak = s;
        QPointer<TermLogic> logic(termLogic);
        connect(_closeConfirm, &ConfirmOverlay::answered, this, [weak, logic](bool accepted) {
            if (const auto session = weak.lock(); accepted && session && logic && logic->state.find(session->termKey)) {
                logic->closeTerm(session->termKey);
            }
        });
        co_return;
    }
    // Tabs, the overlay and the copied session belong to the page's controller.
    if (termLogic->runPageShortcut(name, s)) {
        co_return;
    }
    if (name == QLatin1String("copy")) {
        QString text = _selectedText();
        if (text.isEmpty()) {
            text = QString::fromStdU32String(s->terminal->buffer().getText());
        }
        QGuiApplication::clipboard()->setText(text);
    } else if (name == QLatin1String("paste")) {
        _paste();
    } else if (name == QLatin1String("all_select")) {
        _selectScreen();
    } else if (name == QLatin1String("ai")) {
        const QString text = _selectedText();
        if (text.isEmpty()) {
            aiLogic->state.panelVisible.set(!aiLogic->state.panelVisible.value());
        } else {
            aiLogic->sendMessage(text);
        }
    } else if (name == QLatin1String("font_add_term")) {
        co_await _changeFontSize(1);
    } else if (name == QLatin1String("font_miniSh_term")) {
        co_await _changeFontSize(-1);
    }
}

QCoro::Task<> TermWidget::_changeFontSize(double delta) {
    QPointer<TermWidget> self(this);
    ConfigServiceLogic *config = configServiceLogic;
    auto read = _setting(QStringLiteral("term_font_size"));
    const std::optional<ConfigValue> value = co_await std::move(read);
    if (!value) {
        co_return;
    }
    const std::optional<double> current = decimalOf(*value);
    if (!current) {
        co_return;
    }
    // A size at or below zero would break the cell metrics; keep it readable.
    const double size = std::clamp(*current + delta, kMinFontSize, kMaxFontSize);
    const double rounded = std::round(size);
    const ConfigValue stored = rounded == size ? ConfigValue(static_cast<std::int64_t>(rounded))
                                               : ConfigValue(QString::number(size));
    auto write = config->updateConfig(QStringLiteral("term_font_size"), stored);
    co_await std::move(write);
    if (!self) {
        co_return;
    }
    termState->fontSize.set(size);
    applyFont();
}

// ---- Typed text and hints ---------------------------------------------------

QCoro::Task<> TermWidget::onTextInsert(QString text, QRectF cursorRect) {
    QPointer<TermWidget> self(this);
    const std::shared_ptr<TermModel> s = session();
    if (!s || s->host->hostType.value_or(0) == 1) {
        co_return;
    }
    // The rectangle arrives in the renderer's coordinates; the popup lives in ours.
    if (_view) {
        cursorRect.translate(_view->viewport()->mapTo(this, QPoint(0, 0)));
    }
    auto read = _setting(QStringLiteral("term_command_tips"));
    const std::optional<ConfigValue> tips = co_await std::move(read);
    if (!self || !isTrue(tips)) {
        co_return;
    }
    if (s->terminal->isUsingAltBuffer() || s->connectionState.value() != TermModel::Connected) {
        co_return;
    }
    if (!text.isEmpty()) {
        commandInput.set(commandInput.value() + text);
    }
    auto filter = _filterCommands(commandInput.value());
    co_await std::move(filter);
    if (!self) {
        co_return;
    }
    _placePopup(cursorRect);
}

void TermWidget::_placePopup(const QRectF &cursor) {
    if (const std::optional<QSize> area = terminalAreaSize.value()) {
        popupOffset.set(popupPosition(cursor, *area, static_cast<int>(hints.size())));
    }
}

QPoint TermWidget::popupPosition(const QRectF &cursor, QSize area, int hintCount) {
    const double W = area.width();
    const double H = area.height();
    const double n = std::clamp(static_cast<double>(kHintRowHeight) * hintCount, double(kHintRowHeight),
                                double(kHintMaxHeight));
    double left = cursor.left() + 30;
    if (left + kHintPopupWidth > W) {
        left = W - kHintPopupWidth - 12;
    }
    left = std::max(left, 12.0);
    double top = cursor.top() + 35;
    if (top + n > H) {
        const double t = cursor.top() - n - 8;
        top = t >= 0 ? t + 10 : H - n - 12;
    }
    return QPoint(qRound(left), qRound(top));
}

QCoro::Task<> TermWidget::_filterCommands(QString text) {
    QPointer<TermWidget> self(this);
    const int generation = ++_filterGeneration;
    auto read = _setting(QStringLiteral("term_command_tips"));
    const std::optional<ConfigValue> tips = co_await std::move(read);
    if (!self || isFalse(tips)) {
        co_return;
    }
    // Calls overlap; only the newest one may set the list.
    if (generation != _filterGeneration) {
        co_return;
    }
    if (text.isEmpty()) {
        hints.clear();
        co_return;
    }
    std::vector<ShortcutCommandPtr> list;
    list.push_back(std::make_shared<ShortcutCommand>(QStringLiteral("使用AI查询"), QStringLiteral("AI"), CommandType::ai));
    QSet<QString> fromHistory;
    if (const std::shared_ptr<TermModel> s = session()) {
        for (const QString &line : s->history.items()) {
            if (line.startsWith(text, Qt::CaseSensitive) && !fromHistory.contains(line)) {
                fromHistory.insert(line);
                list.push_back(std::make_shared<ShortcutCommand>(QStringLiteral("历史命令"), line, CommandType::history,
                                                                 DateTime::now(), 999999));
            }
        }
    }
    std::vector<ShortcutCommandPtr> indexed;
    for (const ShortcutCommandPtr &hint : ShortcutSearchService::instance().search(text)) {
        if (hint->command.startsWith(text, Qt::CaseSensitive) && !fromHistory.contains(hint->command)) {
            indexed.push_back(hint);
        }
    }
    std::stable_sort(indexed.begin(), indexed.end(), [](const ShortcutCommandPtr &a, const ShortcutCommandPtr &b) {
        const int ua = a->usageCount.value_or(0);
        const int ub = b->usageCount.value_or(0);
        if (ua != ub) {
            return ua > ub;
        }
        const std::int64_t ta = a->lastUsedTime ? a->lastUsedTime->microsSinceEpoch : 0;
        const std::int64_t tb = b->lastUsedTime ? b->lastUsedTime->microsSinceEpoch : 0;
        return ta > tb;
    });
    list.insert(list.end(), indexed.begin(), indexed.end());
    hints.assign(std::move(list));
    selectedIndex.set(-1);
}

QCoro::Task<> TermWidget::_insertCommand(ShortcutCommandPtr hint) {
    QPointer<TermWidget> self(this);
    const std::shared_ptr<TermModel> s = session();
    if (!s || !hint) {
        co_return;
    }
    switch (hint->type) {
    case CommandType::builtIn:
    case CommandType::history: {
        hint->updateUsage();
        s->terminal->paste(hint->command.mid(commandInput.value().size()).toStdU32String());
        resetCommand();
        break;
    }
    case CommandType::ai: {
        aiLoading.set(true);
        std::optional<std::pair<QString, QString>> proposal;
        if (HttpService::hasShared()) {
            FormFields fields{{QStringLiteral("cmd"),
                               commandInput.value() + QStringLiteral("[TolvexPro]") + s->uname.value()}};
            try {
                auto request = TermApi::command(std::move(fields));
                const HttpService::Answer answer = co_await std::move(request);
                if (answer) {
                    proposal = proposedCommand(*answer);
                }
            } catch (const std::exception &e) {
                qDebug() << "assistant request failed:" << e.what();
            }
        }
        if (!self) {
            co_return;
        }
        aiLoading.set(false);
        if (proposal && !hints.empty()) {
            auto answerHint = std::make_shared<ShortcutCommand>(proposal->second, proposal->first, CommandType::aiRes);
            hints.update([&](std::vector<ShortcutCommandPtr> &items) {
                items.erase(items.begin());
                items.insert(items.begin(), answerHint);
            });
        }
        break;
    }
    case CommandType::aiRes: {
        const qsizetype presses = commandInput.value().size() + 1;
        for (qsizetype i = 0; i < presses; ++i) {
            s->terminal->keyInput(emu::TerminalKey::backspace);
        }
        s->terminal->paste(hint->command.toStdU32String());
        resetCommand();
        break;
    }
    }
}

// ---- Directory tracking -----------------------------------------------------

std::optional<QString> TermWidget::cdTarget(const QString &line) {
    static const QRegularExpression cd(QStringLiteral("cd\\s*([^\\s]*)"));
    const QRegularExpressionMatch m = cd.match(line);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    return m.captured(1);
}

QString TermWidget::resolveDirectory(const QString &currentDir, const QString &path) {
    if (path.startsWith(QLatin1Char('/'))) {
        return path;
    }
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        return QStringLiteral("/root") + path.mid(1);
    }
    QString dir = currentDir;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part == QLatin1String("..")) {
            if (dir != QLatin1String("/")) {
                const qsizetype cut = dir.lastIndexOf(QLatin1Char('/'));
                dir = cut <= 0 ? QStringLiteral("/") : dir.left(cut);
            }
        } else if (part.isEmpty() || part == QLatin1String(".")) {
            continue;
        } else {
            if (!dir.endsWith(QLatin1Char('/'))) {
                dir += QLatin1Char('/');
            }
            dir += part;
        }
    }
    return dir;
}

void TermWidget::processCommand(const QString &line) {
    if (const std::optional<QString> path = cdTarget(line)) {
        startDetached(updateCurrentDirectory(*path));
    }
}

QCoro::Task<> TermWidget::updateCurrentDirectory(QString path) {
    const std::shared_ptr<TermModel> s = session();
    if (!s) {
        co_return;
    }
    const QString target = resolveDirectory(s->currentDir.value(), path);
    bool exists = false;
    try {
        auto check = checkPath(s, target);
        exists = co_await std::move(check);
    } catch (const std::exception &e) {
        qDebug() << "directory test failed:" << e.what();
        co_return;
    }
    if (exists) {
        s->currentDir.set(target);
    }
}

// ---- Pointer ----------------------------------------------------------------

QCoro::Task<> TermWidget::onRightClick(QPointF position) {
    QPointer<TermWidget> self(this);
    resetCommand();
    QString text = _selectedText();
    if (text.isEmpty()) {
        text = QStringLiteral("你好");
    }
    auto read = _setting(QStringLiteral("right_click_func"));
    const std::optional<ConfigValue> func = co_await std::move(read);
    if (!self) {
        co_return;
    }
    if (integerOf(func) == 1) {
        _paste();
        co_return;
    }
    _showTermClickMenu(position, text, session());
}

void TermWidget::_showTermClickMenu(QPointF position, QString text, std::shared_ptr<TermModel> s) {
    if (!_view || !s) {
        return;
    }
    if (_menu) {
        _menu->close();
    }
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    QColor bg = CustomAppTheme::currentColors().scaffoldBackground;
    bg.setAlphaF(0.8);
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; border-radius: 8px; padding: 4px; }"
                                       "QMenu::item { padding: 6px 24px; border-radius: 4px; }"
                                       "QMenu::item:selected { background: rgba(43, 100, 246, 0.25); }")
                            .arg(CustomAppTheme::css(bg)));
    QPointer<TermWidget> self(this);
    menu->addAction(Messages::tr(QStringLiteral("复制")), this,
                    [text] { QGuiApplication::clipboard()->setText(text); });
    menu->addAction(Messages::tr(QStringLiteral("粘贴")), this, [this] { _paste(); });
    menu->addAction(Messages::tr(QStringLiteral("全选")), this, [this] { _selectScreen(); });
    menu->addAction(Messages::tr(QStringLiteral("问问小T助手")), this, [this, text] { aiLogic->sendMessage(text); });
    _menu = menu;
    menu->popup(_view->viewport()->mapToGlobal(position.toPoint()));
}

QCoro::Task<> TermWidget::onSelectionEnd(QString text) {
    if (text.isEmpty()) {
        co_return;
    }
    auto read = _setting(QStringLiteral("select_copy"));
    const std::optional<ConfigValue> on = co_await std::move(read);
    if (isTrue(on)) {
        QGuiApplication::clipboard()->setText(text);
    }
}

// ---- Highlighting -----------------------------------------------------------

std::optional<std::uint32_t> TermWidget::parseRuleColor(const QString &text) {
    QString hex = text.trimmed();
    if (hex.startsWith(QLatin1Char('#'))) {
        hex = hex.mid(1);
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (!digits.match(hex).hasMatch()) {
        return std::nullopt;
    }
    if (hex.size() == 3) {
        hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
    }
    bool ok = false;
    if (hex.size() == 6) {
        const std::uint32_t rgb = hex.toUInt(&ok, 16);
        return ok ? std::optional<std::uint32_t>(0xFF000000u | rgb) : std::nullopt;
    }
    if (hex.size() == 8) {
        const std::uint32_t argb = hex.toUInt(&ok, 16);
        return ok ? std::optional<std::uint32_t>(argb) : std::nullopt;
    }
    return std::nullopt;
}

void TermWidget::_markHighlightDirty() {
    _highlightDirty = true;
    if (_view) {
        // Recolour before the next frame, once however many chunks arrived.
        _view->viewport()->update();
    }
}

void TermWidget::_claimFocus() {
    // Later in the turn: a pane's view is built before it is shown.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<TermWidget>(this)] {
            if (self && self->_view && self->_shown && self->isVisible() &&
                self->termState->focusedPane() == self->_index) {
                self->_view->setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
}

bool TermWidget::eventFilter(QObject *watched, QEvent *event) {
    // A click (or Tab) into this pane's terminal makes it the pane keys go to.
    if (_view && watched == _view && event->type() == QEvent::FocusIn) {
        termState->focusedPane.set(_index);
    }
    if (_view && watched == _view->viewport() && event->type() == QEvent::Paint && _highlightDirty) {
        _runHighlights();
    }
    return QWidget::eventFilter(watched, event);
}

void TermWidget::_runHighlights() {
    _highlightDirty = false;
    const TermMap &map = _index == 1 ? termState->splitTerms : termState->terms;
    if (map.empty() || !map.contains(nowKey.value()) || !isVisible()) {
        return;
    }
    const std::shared_ptr<TermModel> s = session();
    if (!s || !highlightState) {
        return;
    }
    for (const auto &rule : highlightState->highlights.items()) {
        if (!rule) {
            continue;
        }
        const std::optional<std::uint32_t> argb = parseRuleColor(rule->color);
        if (!argb || !QRegularExpression(rule->regex).isValid()) {
            continue;
        }
        // The colour word's top byte marks it RGB; a rule's alpha cannot be
        // painted, so the colour is written opaque.
        recolor(*s, rule->regex, 0xFF000000u | *argb, 0);
    }
}

} // namespace tolvex
