#include "view/desktop/term/TermWidget.h"

#include "view/desktop/term/KeyLabel.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/theme/TermTheme.h"
#include "core/common/util/ColorUtil.h"
#include "core/common/util/Task.h"
#include "core/logic/pages/ai/AiLogic.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/stores/highlight/HighlightServiceLogic.h"
#include "core/model/config_models/ConfigValues.h"
#include "core/model/shortcut/ShortcutModel.h"
#include "emulator/core/Terminal.h"
#include "emulator/core/TerminalController.h"
#include "emulator/ui/RenderTerminal.h"
#include "session/termpage/TermLogic.h"
#include "view/common/widget/OverlayWatch.h"
#include "view/desktop/term/TermPaneActions.h"
#include "view/desktop/term/TermViewTheme.h"
#include "view/desktop/term/TerminalContainer.h"
#include "view/desktop/term/widget/DisconnectedCard.h"
#include "view/desktop/term/widget/TransitionPlaceholder.h"
#include "view/desktop/term/widget/command_hint/CommandHintPopup.h"

#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvex {

namespace {

Rx<QString> &paneKey(PaneIndex index) {
    TermState &state = Registry::obtain<TermLogic>()->state;
    return index == PaneIndex::Split ? state.currentSplitKey : state.currentKey;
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

TermWidget::TermWidget(PaneIndex index, QWidget *parent)
    : QWidget(parent), nowKey(paneKey(index)), hints(commandHints.state.hints),
      commandInput(commandHints.state.commandInput), selectedIndex(commandHints.state.selectedIndex),
      aiLoading(commandHints.aiLoading), _index(index) {
    termLogic = Registry::obtain<TermLogic>();
    termState = &termLogic->state;
    aiLogic = Registry::obtain<AiLogic>();
    configServiceLogic = Registry::obtain<ConfigServiceLogic>();
    highlightState = Registry::obtain<HighlightServiceLogic>()->state;

    checkPath = DirectoryTracker::remoteCheck();
    // Only the rows in view: output that scrolls past unseen costs nothing,
    // and rows scrolled back to are read when they show (see _attach).
    highlight = [this](TermModel &s, const KeywordRules &rules) {
        std::optional<KeywordHighlighter::Rows> rows;
        if (_view && &_view->terminal() == s.terminal.get()) {
            const auto [first, last] = _view->renderTerminal().linesInView();
            rows = KeywordHighlighter::Rows{first, last};
        }
        s.highlightKeywords(rules, rows);
    };
    _paneActions = new TermPaneActions(*this);
    termLogic->bindPageShortcuts(_actions);
    _paneActions->bindTo(_actions);

    auto *stack = new PaneStack;
    _container = new TerminalContainer(
        stack, [this](QSize size) { terminalAreaSize.set(size); }, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_container);

    _placeholder = new TransitionPlaceholder(stack);
    _card = new DisconnectedCard(stack);
    _card->hide();
    _popup = new CommandHintPopup(stack);
    _popup->hide();
    stack->onResize = [this] { _updateOverlays(); };

    termState->shortcuts.watch(this, [this] { termLogic->showShortcutOverlayWidget(); });
    startDetached(loadConfig());
    startDetached(termLogic->loadFontFamilyTerm());
    connect(termLogic->dataWrittenController, &DataWrittenController::dataWritten, this, [this] {
        commandHints.followCursor(_shown);
        _markHighlightDirty();
    });
    // Changed rules recolour what is on screen, not only the next output.
    highlightState->highlights.watch(this, [this] { _markHighlightDirty(); });
    // What is new, once the page is up.
    QPointer<TermWidget> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) {
                self->termLogic->showNewFeatures();
            }
        },
        Qt::QueuedConnection);

    // The view follows the selected session, the panes' focus and the page's settings.
    nowKey.watch(this, [this] { _rebuild(); });
    termState->focusedPane.watch(this, [this] { _claimFocus(); });
    // The keys come back to the terminal when whatever was over it closes.
    connect(&OverlayWatch::instance(), &OverlayWatch::closed, this, [this] { _claimFocus(); });
    (index == PaneIndex::Split ? termState->splitTerms : termState->terms).watch(this, [this] { _rebuild(); });
    termState->panelTransitioning.watch(this, [this] { _updateOverlays(); });
    termState->fontFamily.watch(this, [this] { applyFont(); });
    termState->fontSize.watch(this, [this] { applyFont(); });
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

QMenu *TermWidget::clickMenu() const { return _paneActions->clickMenu(); }

ConfirmOverlay *TermWidget::closeConfirmation() const { return _paneActions->closeConfirmation(); }

std::shared_ptr<TermModel> TermWidget::session() const {
    const TermMap &map = _index == PaneIndex::Split ? termState->splitTerms : termState->terms;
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
        // Taken when shown, unless a dialog over the page holds the keys (see _claimFocus).
        _view->setAutofocus(false);
        _view->setCursorType(emu::TerminalCursorType::block);
        _view->setKeyShortcuts(emu::TerminalShortcuts{});
        _view->viewport()->installEventFilter(this);
        _view->installEventFilter(this);
        _view->onKeyEvent = [this](QKeyEvent *e) { return handleKeyEvent(e); };
        _view->onTextInsert = [this](const QString &text, const QRectF &rect, const QRectF &) {
            startDetached(onTextInsert(text, rect));
        };
        _view->onSelectionEnd = [this](const QString &text) { startDetached(_paneActions->onSelectionEnd(text)); };
        _view->onSecondaryTapDown = [this](QPointF position, emu::CellOffset) {
            startDetached(_paneActions->onRightClick(position));
        };
        _view->lower();
        // Rows that come into view get the highlight rules before they paint.
        connect(_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _markHighlightDirty(); });
        connect(_view->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { _markHighlightDirty(); });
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

void TermWidget::_applyTheme() {
    const AppColorScheme colors = CustomAppTheme::currentColors();
    _popup->setColors(colors.scaffoldBackground, colors.onSurface, colors.primary, colors.dark);
    _card->setColors(adjustColorBrightness(colors.scaffoldBackground, colors.dark ? 1.6 : 0.96), colors.onSurface);
    if (!_view) {
        return;
    }
    _view->setTheme(TermTheme::currentThemeName().value().isEmpty() ? builtInTerminalTheme()
                                                                    : TermTheme::currentTheme());
    _view->setBackgroundOpacity(backGroundImg().value().isEmpty() ? 1.0 : 0.0);
}

void TermWidget::applyFont() {
    if (!_view) {
        return;
    }
    emu::TerminalStyle style;
    style.fontSize = std::clamp(termState->fontSize.value(), TermLogic::kMinFontSize, TermLogic::kMaxFontSize);
    style.height = 1.2;
    style.fontFamily = termState->fontFamily.value();
    _view->setFont(style);
}

QCoro::Task<> TermWidget::loadConfig() {
    QPointer<TermWidget> self(this);
    auto task = configServiceLogic->loadValue(QStringLiteral("term_font_size"));
    const ConfigValue value = co_await std::move(task);
    if (!self) {
        co_return;
    }
    if (const auto size = configNumber(value)) {
        termState->fontSize.set(std::clamp(*size, TermLogic::kMinFontSize, TermLogic::kMaxFontSize));
    }
}

// ---- Keys -------------------------------------------------------------------

emu::TerminalKeyResult TermWidget::handleKeyEvent(QKeyEvent *event) {
    using Result = emu::TerminalKeyResult;
    const std::shared_ptr<TermModel> s = session();
    if (!s || s->host->hostType.value_or(HostModel::Ssh) == HostModel::Serial) {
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
    // The keypad's Enter is a key like any other: no reconnect, hint or cd from it.
    if (key == Qt::Key_Return && !keypad) {
        if (s->connectionState.value() == TermModel::Disconnected) {
            startDetached(reconnectSession(s, termLogic->dataWrittenController));
            return Result::ignored;
        }
        processCommand(DirectoryTracker::lastLine(s->terminal->buffer()));
    }
    if (!commandHints.onKey(s, key, event->modifiers())) {
        return Result::ignored;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        _popup->scrollTo(selectedIndex.value() * CommandHintPopup::kRowPitch);
    }
    return Result::handled;
}

void TermWidget::resetCommand() { commandHints.state.reset(); }

// ---- Shortcut actions -------------------------------------------------------

QCoro::Task<> TermWidget::runShortcutAction(QString name) {
    const std::shared_ptr<TermModel> s = session();
    if (!s) {
        co_return;
    }
    auto run = _actions.run(std::move(name), s);
    co_await std::move(run);
}

// ---- Typed text and hints ---------------------------------------------------

QCoro::Task<> TermWidget::onTextInsert(QString text, QRectF cursorRect) {
    QPointer<TermWidget> self(this);
    // The rectangle arrives in the renderer's coordinates; the popup lives in ours.
    if (_view) {
        cursorRect.translate(_view->viewport()->mapTo(this, QPoint(0, 0)));
    }
    auto typed = commandHints.onTyped(session(), std::move(text));
    if (!co_await std::move(typed) || !self) {
        co_return;
    }
    if (const std::optional<QSize> area = terminalAreaSize.value()) {
        popupOffset.set(CommandHintPopup::positionFor(cursorRect, *area, static_cast<int>(hints.size())));
    }
}

void TermWidget::processCommand(const QString &line) {
    startDetached(DirectoryTracker::follow(session(), line, checkPath));
}

// ---- Highlighting -----------------------------------------------------------

void TermWidget::_markHighlightDirty() {
    _highlightDirty = true;
    if (_view) {
        // Recolour before the next frame, once however many chunks arrived;
        // the frame repaints only what changed.
        _view->renderTerminal().requestPaint();
    }
}

void TermWidget::_claimFocus() {
    // Later in the turn: a pane's view is built before it is shown.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<TermWidget>(this)] {
            if (self && self->_view && self->_shown && self->isVisible() &&
                self->termState->focusedPane() == self->_index && !OverlayWatch::covers(self->window())) {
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
    const TermMap &map = _index == PaneIndex::Split ? termState->splitTerms : termState->terms;
    if (map.empty() || !map.contains(nowKey.value()) || !isVisible()) {
        return;
    }
    const std::shared_ptr<TermModel> s = session();
    if (!s || !highlightState) {
        return;
    }
    // Compiled again only when a rule changed.
    _rules.sync(highlightState->highlights.items());
    highlight(*s, _rules);
}

} // namespace tolvex
