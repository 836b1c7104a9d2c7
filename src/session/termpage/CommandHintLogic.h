#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/util/DateTime.h"
#include "core/logic/pages/command_hint/CommandHints.h"
#include "core/model/config_models/ConfigItem.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace tolvex {

namespace emu {
class Buffer;
class CellAnchor;
} // namespace emu

class TermModel;

// The command hints of one pane against its session: typed text offers hints
// when the setting "term_command_tips" is on, keys move through them, and a
// chosen hint is written into the terminal (the assistant row asks the
// service first). No widgets; the pane's view shows the state.
class CommandHintLogic : public QObject {
    Q_OBJECT
public:
    explicit CommandHintLogic(QObject *parent = nullptr);
    ~CommandHintLogic() override;

    CommandHints state;
    Rx<bool> aiLoading{false};

    // Seams: the settings read and the clock history hints are stamped with.
    std::function<QCoro::Task<ConfigValue>(QString name)> readSetting;
    std::function<DateTime()> clock = [] { return DateTime::now(); };

    // Text typed into the session: added to the typed text and the hints
    // offered for it, where hints belong (the setting on, a connected SSH
    // session on its main buffer). True when hints were offered.
    QCoro::Task<bool> onTyped(std::shared_ptr<TermModel> session, QString text);
    // A key pressed in the session's terminal (Enter is the main one, not the
    // keypad's): true when it acted on the hints and is not for the terminal.
    bool onKey(const std::shared_ptr<TermModel> &session, int key, Qt::KeyboardModifiers modifiers);
    // Output arrived: typed text belongs to its line, so hints close once the
    // cursor is on another one (a command ran, the program cleared the screen).
    void followCursor(const std::shared_ptr<TermModel> &session);
    // The popup is up: typed text with hints for it.
    bool shown() const;
    // Offers the hints for the text; of overlapping calls only the newest sets them.
    QCoro::Task<> filter(std::shared_ptr<TermModel> session, QString text);
    // Writes the hint into the session's terminal; the assistant row asks the
    // service and puts its proposal in its place.
    QCoro::Task<> choose(std::shared_ptr<TermModel> session, ShortcutCommandPtr hint);

private:
    void _closeHints();

    int _generation = 0;
    // The line the typed text was typed on, and the buffer that holds it.
    std::unique_ptr<emu::CellAnchor> _typedLine;
    const emu::Buffer *_typedBuffer = nullptr;
};

} // namespace tolvex
