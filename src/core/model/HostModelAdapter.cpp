/*
 * Turns a host into 18 numbered box fields and back, with extraParams passing through
 * JsonBoxValue. The indices must agree between write, read and HostModel's RecordTable.
 */
#include "core/model/HostModelAdapter.h"

#include "core/model/JsonBoxValue.h"
#include "core/model/RecordValues.h"

namespace tolvex {

// connectStatus has no box index and is left out, so a host read back has its default 0.
std::vector<BoxField> HostModelAdapter::write(const HostModel &r) const {
    using namespace record;
    return {
        {0, r.id},
        {1, r.ipAddress},
        {2, r.port},
        {3, r.groupId},
        {4, r.username},
        {5, secret(r.password)},
        {6, r.name},
        {7, opt(r.remark)},
        {8, opt(r.lastConnection)},
        {9, opt(r.order)},
        {10, r.connectionType},
        {11, r.encoding},
        {12, r.syncStatus},
        {13, opt(r.certificateId)},
        {14, r.version},
        {15, opt(r.jumpHostIds)},
        {16, opt(r.hostType)},
        {17, r.extraParams ? JsonBoxValue::toBox(*r.extraParams) : BoxValue()},
    };
}

std::shared_ptr<HostModel> HostModelAdapter::read(const BoxFields &f) const {
    auto h = std::make_shared<HostModel>();
    h->id = f.text(0);
    h->ipAddress = f.text(1);
    h->port = f.integer(2);
    h->groupId = f.text(3);
    h->username = f.text(4);
    // Stays optional: a secret that yields no value leaves the host without a password.
    h->password = f.secret(5, false);
    h->name = f.text(6);
    h->remark = f.optText(7);
    h->lastConnection = f.optDateTime(8);
    h->order = f.optInteger(9);
    h->connectionType = f.integer(10);
    h->encoding = f.text(11);
    h->syncStatus = f.integer(12);
    h->certificateId = f.optText(13);
    h->version = f.integer(14);
    h->jumpHostIds = f.optTextList(15);
    // Replaces the member's default 0, so a type missing in the box stays none here, whereas JSON
    // turns it into 0.
    h->hostType = f.optInteger(16);
    // An empty map gives an empty object and a missing one gives none, the same difference that
    // write keeps.
    if (const BoxValue::Map *m = f.optMap(17)) {
        h->extraParams = JsonBoxValue::toJson(BoxValue(*m));
    } else {
        h->extraParams.reset();
    }
    return h;
}

} // namespace tolvex
