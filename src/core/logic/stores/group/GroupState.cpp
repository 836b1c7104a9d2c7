#include "core/logic/stores/group/GroupState.h"

#include "core/logic/stores/group/PinyinSortKey.h"

#include <algorithm>

namespace tolvex {

QString GroupState::getSortKey(const GroupModel &group) { return pinyinSortKey(group.name); }

void GroupState::sortGroups(std::vector<std::shared_ptr<GroupModel>> &groups) {
    std::vector<std::pair<QString, std::shared_ptr<GroupModel>>> keyed;
    keyed.reserve(groups.size());
    for (auto &g : groups) {
        keyed.emplace_back(getSortKey(*g), std::move(g));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        groups[i] = std::move(keyed[i].second);
    }
}

} // namespace tolvex
