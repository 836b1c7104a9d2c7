#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/model/note/NoteModel.h"

#include <memory>

namespace tolvex {

// The notes shown: every note newest first after a full load, or a keyword or
// group filter's result in box key order.
class NotesState : public Controller {
public:
    RxList<std::shared_ptr<NoteModel>> notes;
};

} // namespace tolvex
