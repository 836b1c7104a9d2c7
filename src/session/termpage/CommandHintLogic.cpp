#include "session/termpage/CommandHintLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/http/TermApi.h"
#include "core/logic/pages/ai/AssistantAnswer.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/model/config_models/ConfigValues.h"
#include "emulator/core/Terminal.h"
#include "emulator/core/buffer/Buffer.h"
#include "emulator/core/buffer/CellAnchor.h"
#include "emulator/core/input/TerminalKey.h"
#include "session/term/TermModel.h"

#include <QDebug>
#include <QPointer>

namespace tolvex {

CommandHintLogic::CommandHintLogic(QObject *parent) : QObject(parent) {
    ConfigServiceLogic *config = Registry::obtain<ConfigServiceLogic>();
    readSetting = [config](QString name) { return config->loadValue(std::move(name)); };
}

CommandHintLogic::~CommandHintLogic() = default;

bool CommandHintLogic::shown() const { return !state.hints.empty() && !state.commandInput.value().isEmpty(); }

void CommandHintLogic::_closeHints() {
    state.reset();
    _typedLine.reset();
    _typedBuffer = nullptr;
}

void CommandHintLogic::followCursor(const std::shared_ptr<TermModel> &s) {
    if (state.commandInput.value().isEmpty()) {
        _typedLine.reset();
        _typedBuffer = nullptr;
        return;
    }
    if (!s || !_typedLine) {
        return;
    }
    const emu::Buffer &buffer = s->terminal->buffer();
    bool sameLine = &buffer == _typedBuffer && _typedLine->attached() && _typedLine->y() <= buffer.absoluteCursorY();
    // A long command wraps: its continuation rows are still its line.
    for (int y = buffer.absoluteCursorY(); sameLine && y > _typedLine->y(); --y) {
        sameLine = buffer.lines().get(y)->isWrapped;
    }
    if (!sameLine) {
        _closeHints();
    }
}

QCoro::Task<bool> CommandHintLogic::onTyped(std::shared_ptr<TermModel> s, QString text) {
    QPointer<CommandHintLogic> self(this);
    if (!s || s->host->hostType.value_or(HostModel::Ssh) == HostModel::Serial) {
        co_return false;
    }
    auto read = readSetting(QStringLiteral("term_command_tips"));
    const ConfigValue tips = co_await std::move(read);
    if (!self || configFlag(tips) != true) {
        co_return false;
    }
    if (s->terminal->isUsingAltBuffer() || s->connectionState.value() != TermModel::Connected) {
        co_return false;
    }
    if (!text.isEmpty()) {
        if (state.commandInput.value().isEmpty()) {
            emu::Buffer &buffer = s->terminal->buffer();
            _typedLine = buffer.createAnchor(0, buffer.absoluteCursorY());
            _typedBuffer = &buffer;
        }
        state.commandInput.set(state.commandInput.value() + text);
    }
    auto filtering = filter(s, state.commandInput.value());
    co_await std::move(filtering);
    co_return bool(self);
}

bool CommandHintLogic::onKey(const std::shared_ptr<TermModel> &s, int key, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (key == Qt::Key_Return && !keypad) {
        const int selected = state.selectedIndex.value();
        if (selected >= 0 && static_cast<std::size_t>(selected) < state.hints.size()) {
            startDetached(choose(s, state.hints.at(static_cast<std::size_t>(selected))));
            return true;
        }
        _closeHints();
        return false;
    }
    if (key == Qt::Key_Backspace) {
        if (state.eraseLast()) {
            startDetached(filter(s, state.commandInput.value()));
        }
        return false;
    }
    // Ctrl+C abandons the line in the shell: the hints for it go too.
    if (key == Qt::Key_C && (modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) ==
                                Qt::ControlModifier) {
        _closeHints();
        return false;
    }
    if (state.hints.size() > 1 || !state.commandInput.value().isEmpty()) {
        switch (key) {
        case Qt::Key_Escape:
            if (!shown()) {
                _closeHints();
                return false;
            }
            _closeHints();
            return true;
        case Qt::Key_Space: return false;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // The arrows stay the shell's (its history) unless the popup is up to take them.
            if (!shown()) {
                return false;
            }
            if (key == Qt::Key_Up) {
                state.selectPrevious();
            } else {
                state.selectNext();
            }
            return true;
        default: break;
        }
    }
    startDetached(filter(s, state.commandInput.value()));
    return false;
}

QCoro::Task<> CommandHintLogic::filter(std::shared_ptr<TermModel> s, QString text) {
    QPointer<CommandHintLogic> self(this);
    const int generation = ++_generation;
    auto read = readSetting(QStringLiteral("term_command_tips"));
    const ConfigValue tips = co_await std::move(read);
    if (!self || configFlag(tips) == false || generation != _generation) {
        co_return;
    }
    state.offer(text, s ? s->history.items() : std::vector<QString>(), clock());
}

QCoro::Task<> CommandHintLogic::choose(std::shared_ptr<TermModel> s, ShortcutCommandPtr hint) {
    QPointer<CommandHintLogic> self(this);
    if (!s || !hint) {
        co_return;
    }
    switch (hint->type) {
    case CommandType::builtIn:
    case CommandType::history:
        hint->updateUsage();
        s->terminal->paste(hint->command.mid(state.commandInput.value().size()).toStdU32String());
        _closeHints();
        break;
    case CommandType::ai: {
        aiLoading.set(true);
        std::optional<AssistantAnswer::Command> proposal;
        if (Registry::isRegistered<HttpService>()) {
            FormFields fields{
                {QStringLiteral("cmd"), state.commandInput.value() + QStringLiteral("[TolvexPro]") + s->uname.value()}};
            try {
                auto request = TermApi::command(std::move(fields));
                auto reply = co_await std::move(request);
                if (!reply.dataError.isEmpty()) {
                    qDebug() << "assistant answer not readable:" << reply.dataError;
                }
                proposal = std::move(reply.data);
            } catch (const std::exception &e) {
                qDebug() << "assistant request failed:" << e.what();
            }
        }
        if (!self) {
            co_return;
        }
        aiLoading.set(false);
        if (proposal) {
            state.putProposal(proposal->description, proposal->command);
        }
        break;
    }
    case CommandType::aiRes: {
        const qsizetype presses = state.commandInput.value().size() + 1;
        for (qsizetype i = 0; i < presses; ++i) {
            s->terminal->keyInput(emu::TerminalKey::backspace);
        }
        s->terminal->paste(hint->command.toStdU32String());
        _closeHints();
        break;
    }
    }
}

} // namespace tolvex
