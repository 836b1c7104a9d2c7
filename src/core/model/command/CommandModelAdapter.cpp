#include "core/model/command/CommandModelAdapter.h"

#include "core/model/JsonBoxValue.h"
#include "core/model/RecordValues.h"

namespace tolvex {

std::vector<BoxField> CommandModelAdapter::write(const CommandModel &r) const {
    using namespace record;
    return {{0, r.id},           {1, r.name},
            {2, r.code},         {3, r.codeParams ? JsonBoxValue::toBox(*r.codeParams) : BoxValue()},
            {4, opt(r.groupId)}, {5, r.createTime},
            {6, r.version},      {7, r.syncStatus},
            {8, r.share}};
}

std::shared_ptr<CommandModel> CommandModelAdapter::read(const BoxFields &f) const {
    auto c = std::make_shared<CommandModel>();
    c->id = f.text(0);
    c->name = f.text(1);
    c->code = f.text(2);
    if (const BoxValue::List *l = f.optList(3)) {
        for (const BoxValue &item : *l) {
            if (item.kind() != BoxValue::Kind::Map) {
                f.fail(3);
            }
        }
        c->codeParams = JsonBoxValue::toJson(BoxValue(*l));
    } else {
        c->codeParams.reset();
    }
    c->groupId = f.optText(4);
    c->createTime = f.text(5);
    c->version = f.integer(6);
    c->syncStatus = f.integer(7);
    c->share = f.integer(8);
    return c;
}

} // namespace tolvex
