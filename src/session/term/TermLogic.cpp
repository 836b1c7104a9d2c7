#include "session/term/TermLogic.h"

#include <QUuid>

// Placeholder until the terminal page lands.

namespace tolvex {

TermState::TermState() = default;

std::shared_ptr<TermModel> TermState::find(const QString &key) const {
    if (auto *t = terms.get(key)) {
        return *t;
    }
    if (auto *t = splitTerms.get(key)) {
        return *t;
    }
    return nullptr;
}

TermLogic::TermLogic() : dataWrittenController(new DataWrittenController(this)) {}
TermLogic::~TermLogic() = default;
void TermLogic::onInit() {}
QCoro::Task<> TermLogic::loadFontFamilyTerm() { co_return; }
std::shared_ptr<TermModel> TermLogic::createTerm(std::shared_ptr<HostModel>, int) { return nullptr; }
void TermLogic::splitTerm(const QString &) {}
void TermLogic::copyTerm(const QString &) {}
void TermLogic::copyIp(const QString &) {}
void TermLogic::closeTerm(const QString &) {}
void TermLogic::closeOtherTerms(const QString &) {}
void TermLogic::switchToNextTerm() {}
void TermLogic::switchToPreviousTerm() {}
void TermLogic::openRight(int) {}
QCoro::Task<> TermLogic::createShortcutsModel() { co_return; }
void TermLogic::updateShortcutModel(int, ShortcutModel) {}
void TermLogic::showShortcutOverlayWidget() {
    if (auto &hook = showShortcutOverlayHook()) {
        hook(*this);
    }
}
std::function<void(TermLogic &)> &TermLogic::showShortcutOverlayHook() {
    static std::function<void(TermLogic &)> hook;
    return hook;
}
QString TermLogic::makeTermKey(const HostModel &host) {
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("&&") + host.id + QLatin1Char('_') +
           host.username;
}

} // namespace tolvex
