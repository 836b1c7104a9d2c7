/*
 * Turns a group into numbered box fields and back. Both methods must use the same index for a
 * member, and those indices repeat the ones in GroupModel's RecordTable.
 */
#include "core/model/GroupModelAdapter.h"

#include "core/model/RecordValues.h"

namespace tolvex {

std::vector<BoxField> GroupModelAdapter::write(const GroupModel &r) const {
    return {{0, r.id}, {1, r.name}, {2, r.color}, {3, r.syncStatus}, {4, r.version}, {5, record::opt(r.hostNum)}};
}

std::shared_ptr<GroupModel> GroupModelAdapter::read(const BoxFields &f) const {
    auto g = std::make_shared<GroupModel>();
    g->id = f.text(0);
    g->name = f.text(1);
    g->color = f.text(2);
    g->syncStatus = f.integer(3);
    g->version = f.integer(4);
    g->hostNum = f.optInteger(5);
    return g;
}

} // namespace tolvex
