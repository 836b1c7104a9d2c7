#include "session/term/TermModel.h"

#include "core/logic/term/TermRecorder.h"
#include "emulator/core/Terminal.h"
#include "emulator/ui/TerminalController.h"
#include "session/codec/TerminalCodec.h"
#include "session/forward/PortForward.h"
#include "session/serial/SerialLink.h"
#include "session/ssh/SshChain.h"
#include "session/ssh/SshClient.h"

// Placeholder until the session assembly lands.

namespace tolvex {

SessionPrompts &SessionPrompts::instance() {
    static SessionPrompts prompts;
    return prompts;
}

TermModel::TermModel(std::shared_ptr<emu::Terminal> terminal_, std::shared_ptr<HostModel> host_, QString termKey_,
                     std::shared_ptr<emu::TerminalController> terminalController_, QObject *parent)
    : QObject(parent), termKey(std::move(termKey_)), terminal(std::move(terminal_)),
      terminalController(std::move(terminalController_)), host(std::move(host_)) {}

TermModel::~TermModel() { release(); }

QCoro::Task<> TermModel::reConnect(DataWrittenController *) { co_return; }
void TermModel::changeTextColorExp(const QString &, std::uint32_t, std::uint32_t) {}
QCoro::Task<> TermModel::openSerial() { co_return; }
void TermModel::startForwards() {}
QCoro::Task<> TermModel::startForward(std::shared_ptr<ForwardModel>) { co_return; }
void TermModel::startTermLog() {}
QCoro::Task<> TermModel::stopTermLog() { co_return; }
QCoro::Task<> TermModel::startInfoTimer() { co_return; }
QCoro::Task<> TermModel::getUname() { co_return; }
QCoro::Task<> TermModel::getDefaultPath() { co_return; }
QCoro::Task<> TermModel::getHistory() { co_return; }
QCoro::Task<> TermModel::getLatestHistory() { co_return; }
QCoro::Task<QString> TermModel::killProcess(int) { co_return QString(); }
QCoro::Task<bool> TermModel::checkServerPathExist(QString) { co_return false; }
void TermModel::release() {}
TermModel::Pauses &TermModel::pauses() {
    static Pauses p;
    return p;
}
QString &TermModel::knownHostsPathOverride() {
    static QString path;
    return path;
}
QString TermModel::knownHostsPath() { return knownHostsPathOverride(); }
void TermModel::writeLine(const QString &) {}
void TermModel::wireUtf8(DataWrittenController *) {}
void TermModel::wireCodec(DataWrittenController *) {}
void TermModel::releaseConnection() {}

} // namespace tolvex
