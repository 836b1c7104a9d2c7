#include "core/model/BoxAdapters.h"

#include "core/model/ActiveStatusModelAdapter.h"
#include "core/model/CertificateModelAdapter.h"
#include "core/model/GroupModelAdapter.h"
#include "core/model/HighlightModelAdapter.h"
#include "core/model/HostModelAdapter.h"
#include "core/model/UserModelAdapter.h"
#include "core/model/command/CommandGroupModelAdapter.h"
#include "core/model/command/CommandModelAdapter.h"
#include "core/model/config_models/ConfigItemAdapter.h"
#include "core/model/config_models/ConfigOptionAdapter.h"
#include "core/model/note/NoteGroupModelAdapter.h"
#include "core/model/note/NoteModelAdapter.h"
#include "core/model/tunnel/ForwardModelAdapter.h"
#include "core/storage/BoxStore.h"

namespace tolvex {

void registerBoxAdapters(BoxStore &store) {
    store.registerAdapter(std::make_shared<HostModelAdapter>());
    store.registerAdapter(std::make_shared<GroupModelAdapter>());
    store.registerAdapter(std::make_shared<CertificateModelAdapter>());
    store.registerAdapter(std::make_shared<UserModelAdapter>());
    store.registerAdapter(std::make_shared<CommandModelAdapter>());
    store.registerAdapter(std::make_shared<ConfigItemAdapter>());
    store.registerAdapter(std::make_shared<ConfigOptionAdapter>());
    store.registerAdapter(std::make_shared<CommandGroupModelAdapter>());
    store.registerAdapter(std::make_shared<ActiveStatusModelAdapter>());
    store.registerAdapter(std::make_shared<HighlightModelAdapter>());
    store.registerAdapter(std::make_shared<NoteGroupModelAdapter>());
    store.registerAdapter(std::make_shared<NoteModelAdapter>());
    store.registerAdapter(std::make_shared<ForwardModelAdapter>());
}

} // namespace tolvex
