#include "core/logic/stores/note_group/NoteGroupsServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/storage/BoxStoreHelper.h"

namespace tolvex {

NoteGroupsServiceLogic::NoteGroupsServiceLogic()
    : RecordStore(kBoxName, {VersionRule::AboveStored, true, true}, [this]() -> List & { return state->noteGroups; }),
      state(Registry::put<NoteGroupsState>()) {}

void NoteGroupsServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

} // namespace tolvex
