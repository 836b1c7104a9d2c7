#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/model/note/NoteGroupModel.h"

#include <memory>

namespace tolvex {

// Every note group, in box key order.
class NoteGroupsState : public Controller {
public:
    RxList<std::shared_ptr<NoteGroupModel>> noteGroups;
};

} // namespace tolvex
