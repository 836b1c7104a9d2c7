#include "core/model/command/CommandGroupModelAdapter.h"

namespace tolvex {

std::vector<BoxField> CommandGroupModelAdapter::write(const CommandGroupModel &r) const {
    return {{0, r.id}, {1, r.name}, {5, r.createTime}, {6, r.version}, {7, r.syncStatus}};
}

std::shared_ptr<CommandGroupModel> CommandGroupModelAdapter::read(const BoxFields &f) const {
    auto g = std::make_shared<CommandGroupModel>();
    g->id = f.text(0);
    g->name = f.text(1);
    g->createTime = f.text(5);
    g->version = f.integer(6);
    g->syncStatus = f.integer(7);
    return g;
}

} // namespace tolvex
