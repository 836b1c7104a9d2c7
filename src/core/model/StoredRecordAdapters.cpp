#include "core/model/BoxAdapters.h"

#include "core/model/ActiveStatusModel.h"
#include "core/model/CertificateModel.h"
#include "core/model/GroupModel.h"
#include "core/model/HighlightModel.h"
#include "core/model/HostModel.h"
#include "core/model/RecordBoxAdapter.h"
#include "core/model/UserModel.h"
#include "core/model/command/CommandGroupModel.h"
#include "core/model/command/CommandModel.h"
#include "core/model/config_models/ConfigItem.h"
#include "core/model/config_models/ConfigOption.h"
#include "core/model/note/NoteGroupModel.h"
#include "core/model/note/NoteModel.h"
#include "core/model/tunnel/ForwardModel.h"

namespace tolvex {

namespace {

template <class... T>
struct StoredTypes {};

// Every stored record type, in the order start-up registers them.
using StoredRecordTypes =
    StoredTypes<HostModel, GroupModel, CertificateModel, UserModel, CommandModel, ConfigItem, ConfigOption,
                CommandGroupModel, ActiveStatusModel, HighlightModel, NoteGroupModel, NoteModel, ForwardModel>;

template <class... T>
std::vector<std::shared_ptr<const BoxAdapter>> makeEach(StoredTypes<T...>) {
    return {std::make_shared<record::TableAdapter<T>>()...};
}

} // namespace

std::vector<std::shared_ptr<const BoxAdapter>> storedRecordAdapters() { return makeEach(StoredRecordTypes{}); }

} // namespace tolvex
