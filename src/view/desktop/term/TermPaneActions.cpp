#include "view/desktop/term/TermPaneActions.h"

#include "core/common/util/Task.h"
#include "core/i18n/Messages.h"
#include "core/logic/pages/ai/AiLogic.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/model/config_models/ConfigValues.h"
#include "emulator/core/Terminal.h"
#include "emulator/core/TerminalController.h"
#include "session/termpage/ShortcutActions.h"
#include "session/termpage/TermLogic.h"
#include "view/desktop/home/ConfirmOverlay.h"
#include "view/desktop/term/TermClickMenu.h"
#include "view/desktop/term/TermWidget.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tolvex {

TermPaneActions::TermPaneActions(TermWidget &pane) : QObject(&pane), _pane(pane) {}

ConfirmOverlay *TermPaneActions::closeConfirmation() const { return _closeConfirm; }

QString TermPaneActions::selectedText() const {
    const std::shared_ptr<TermModel> s = _pane.shownSession();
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

void TermPaneActions::selectScreen() {
    if (emu::TerminalView *view = _pane.terminalView()) {
        view->selectAll();
    }
}

void TermPaneActions::paste() {
    if (emu::TerminalView *view = _pane.terminalView(); view && _pane.shownSession()) {
        view->pasteText(QGuiApplication::clipboard()->text());
    }
}

void TermPaneActions::bindTo(ShortcutActions &actions) {
    using Session = std::shared_ptr<TermModel>;
    const QPointer<TermPaneActions> self(this);
    // Actions that finish at once, while the pane lives.
    auto now = [self](std::function<void(TermPaneActions &, const Session &)> act) -> ShortcutActions::Handler {
        return [self, act = std::move(act)](Session s) -> QCoro::Task<> {
            if (self) {
                act(*self, s);
            }
            co_return;
        };
    };
    actions.bind(ShortcutAction::copy, now([](TermPaneActions &a, const Session &s) {
                     // Nothing selected copies the whole buffer, scroll-back included,
                     // without the empty rows below the last output.
                     QString text = a.selectedText();
                     if (text.isEmpty() && s && s->terminal) {
                         text = QString::fromStdU32String(s->terminal->buffer().getText());
                         while (text.endsWith(QLatin1Char('\n'))) {
                             text.chop(1);
                         }
                     }
                     if (!text.isEmpty()) {
                         QGuiApplication::clipboard()->setText(text);
                     }
                 }));
    actions.bind(ShortcutAction::paste, now([](TermPaneActions &a, const Session &) { a.paste(); }));
    actions.bind(ShortcutAction::selectAll, now([](TermPaneActions &a, const Session &) { a.selectScreen(); }));
    actions.bind(ShortcutAction::assistant, now([](TermPaneActions &a, const Session &) {
                     AiLogic *ai = a._pane.aiLogic;
                     const QString text = a.selectedText();
                     if (text.isEmpty()) {
                         ai->state.panelVisible.set(!ai->state.panelVisible.value());
                     } else {
                         ai->sendMessage(text);
                     }
                 }));
    // A key pressed by mistake must not end a live session: ask first.
    actions.bind(ShortcutAction::closeSession,
                 now([close = actions.handler(ShortcutAction::closeSession)](TermPaneActions &a, const Session &s) {
                     if (s->connectionState.value() != TermModel::Connected) {
                         if (close) {
                             startDetached(close(s));
                         }
                     } else if (!a._closeConfirm) {
                         a._askBeforeClosing(s);
                     }
                 }));
}

void TermPaneActions::_askBeforeClosing(const std::shared_ptr<TermModel> &s) {
    _closeConfirm =
        new ConfirmOverlay(Messages::tr(QStringLiteral("确定要关闭这个已连接的会话吗？")),
                           Messages::tr(QStringLiteral("取消")), Messages::tr(QStringLiteral("确定")), _pane.window());
    const std::weak_ptr<TermModel> weak = s;
    QPointer<TermLogic> logic(_pane.termLogic);
    connect(_closeConfirm, &ConfirmOverlay::answered, this, [weak, logic](bool accepted) {
        if (const auto session = weak.lock(); accepted && session && logic && logic->state.find(session->termKey)) {
            logic->closeTerm(session->termKey);
        }
    });
}

QCoro::Task<> TermPaneActions::onRightClick(QPointF position) {
    QPointer<TermPaneActions> self(this);
    _pane.resetCommand();
    QString text = selectedText();
    if (text.isEmpty()) {
        text = QStringLiteral("你好");
    }
    auto read = _pane.configServiceLogic->loadValue(QStringLiteral("right_click_func"));
    const ConfigValue func = co_await std::move(read);
    if (!self) {
        co_return;
    }
    if (configInteger(func) == 1) {
        paste();
        co_return;
    }
    showClickMenu(position, text, _pane.session());
}

void TermPaneActions::showClickMenu(QPointF position, QString text, std::shared_ptr<TermModel> s) {
    emu::TerminalView *view = _pane.terminalView();
    if (!view || !s) {
        return;
    }
    if (_menu) {
        _menu->close();
    }
    auto *menu = new TermClickMenu(
        text,
        {[this] { paste(); }, [this] { selectScreen(); }, [this](const QString &t) { _pane.aiLogic->sendMessage(t); }},
        &_pane);
    _menu = menu;
    menu->popup(view->viewport()->mapToGlobal(position.toPoint()));
}

QCoro::Task<> TermPaneActions::onSelectionEnd(QString text) {
    if (text.isEmpty()) {
        co_return;
    }
    auto read = _pane.configServiceLogic->loadValue(QStringLiteral("select_copy"));
    if (configFlag(co_await std::move(read)) == true) {
        QGuiApplication::clipboard()->setText(text);
    }
}

} // namespace tolvex
