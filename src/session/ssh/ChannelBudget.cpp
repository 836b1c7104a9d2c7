#include "session/ssh/ChannelBudget.h"

#include "core/common/util/OneShot.h"

#include <algorithm>
#include <utility>

namespace tolvex {

ChannelBudget::Lease::Lease(Lease &&other) noexcept
    : _budget(std::exchange(other._budget, nullptr)), _transfer(other._transfer),
      _opened(std::exchange(other._opened, false)) {}

ChannelBudget::Lease &ChannelBudget::Lease::operator=(Lease &&other) noexcept {
    if (this != &other) {
        release();
        _budget = std::exchange(other._budget, nullptr);
        _transfer = other._transfer;
        _opened = std::exchange(other._opened, false);
    }
    return *this;
}

void ChannelBudget::Lease::release() {
    if (const std::shared_ptr<ChannelBudget> budget = std::exchange(_budget, nullptr)) {
        --budget->_held;
        if (std::exchange(_opened, false)) {
            --budget->_open;
        }
        if (_transfer) {
            --budget->_transfers;
        }
        emit budget->changed();
    }
}

void ChannelBudget::Lease::opened() {
    if (_budget && !_opened) {
        _opened = true;
        ++_budget->_open;
    }
}

bool ChannelBudget::Lease::refused() { return _budget && _budget->learnRefusal(); }

std::shared_ptr<ChannelBudget> ChannelBudget::create() { return std::shared_ptr<ChannelBudget>(new ChannelBudget()); }

int ChannelBudget::transferSlots() const { return std::clamp(_limit - kKeptForOthers, 1, kTransfersAtOnce); }

quint64 ChannelBudget::enterTransferLine() {
    _line.push_back(_nextTicket);
    return _nextTicket++;
}

void ChannelBudget::leaveTransferLine(quint64 ticket) {
    const auto it = std::find(_line.begin(), _line.end(), ticket);
    if (it == _line.end()) {
        return;
    }
    const bool wasFirst = it == _line.begin();
    _line.erase(it);
    if (wasFirst) {
        emit changed(); // the next one may go
    }
}

bool ChannelBudget::mayStartTransfer(quint64 ticket) const {
    if (_closed) {
        return true;
    }
    return !_line.empty() && _line.front() == ticket && _waiting == 0 && _transfers < transferSlots() &&
           _held < _limit;
}

void ChannelBudget::give(bool transfer) {
    ++_held;
    if (transfer) {
        ++_transfers;
    }
}

ChannelBudget::Lease ChannelBudget::take() {
    give(false);
    return Lease(shared_from_this(), false);
}

ChannelBudget::Lease ChannelBudget::takeTransfer() {
    give(true);
    return Lease(shared_from_this(), true);
}

QCoro::Task<ChannelBudget::Lease> ChannelBudget::waitForChannel() {
    const std::shared_ptr<ChannelBudget> self = shared_from_this();
    if (!self->canOpen()) {
        // Counted while it waits: the next transfer in line lets it go first.
        struct Waiting {
            ChannelBudget &budget;
            explicit Waiting(ChannelBudget &b) : budget(b) { ++budget._waiting; }
            ~Waiting() {
                if (--budget._waiting == 0) {
                    emit budget.changed(); // transfers held back for it look again
                }
            }
        } waiting(*self);
        emit self->wanted();
        while (!self->canOpen()) {
            OneShot<> changed;
            QObject context;
            QObject::connect(self.get(), &ChannelBudget::changed, &context, [changed] { changed.complete(); });
            co_await changed;
        }
    }
    co_return self->take();
}

bool ChannelBudget::learnRefusal() {
    ++_refusals;
    // What the server holds open for us is what it allows: channels asked for
    // but not yet answered do not count, and a channel closed here counts
    // until the server confirmed the close. Never below what the session needs.
    const int allowed = std::max(kLeastLimit, _open);
    if (allowed >= _limit) {
        return false;
    }
    _limit = allowed;
    emit changed();
    return true;
}

void ChannelBudget::close() {
    if (!_closed) {
        _closed = true;
        emit changed();
    }
}

} // namespace tolvex
