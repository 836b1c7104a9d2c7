#include "core/model/tunnel/ForwardModelAdapter.h"

namespace tolvex {

std::vector<BoxField> ForwardModelAdapter::write(const ForwardModel &r) const {
    return {{0, r.uuid},      {1, r.name},       {2, r.hostUUID},   {3, r.type},     {4, r.localIP},
            {5, r.localPort}, {6, r.remoteHost}, {7, r.remotePort}, {8, r.isRunning}};
}

std::shared_ptr<ForwardModel> ForwardModelAdapter::read(const BoxFields &f) const {
    auto m = std::make_shared<ForwardModel>();
    m->uuid = f.text(0);
    m->name = f.text(1);
    m->hostUUID = f.text(2);
    m->type = f.text(3);
    m->localIP = f.text(4);
    m->localPort = f.text(5);
    m->remoteHost = f.text(6);
    m->remotePort = f.text(7);
    m->isRunning = f.flag(8);
    return m;
}

} // namespace tolvex
