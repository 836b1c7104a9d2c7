#include "core/model/UserModelAdapter.h"

#include "core/model/RecordValues.h"

namespace tolvex {

std::vector<BoxField> UserModelAdapter::write(const UserModel &r) const {
    using namespace record;
    return {{1, opt(r.id)},        {2, opt(r.name)},     {3, secret(r.pwd)},
            {4, opt(r.email)},     {5, opt(r.createAt)}, {6, opt(r.regIp)},
            {7, opt(r.source)},    {8, opt(r.personId)}, {9, secret(r.shareToken)},
            {10, secret(r.token)}, {11, r.status}};
}

std::shared_ptr<UserModel> UserModelAdapter::read(const BoxFields &f) const {
    auto u = std::make_shared<UserModel>();
    u->id = f.optText(1);
    u->name = f.optText(2);
    u->pwd = f.secret(3, false);
    u->email = f.optText(4);
    u->createAt = f.optText(5);
    u->regIp = f.optText(6);
    u->source = f.optText(7);
    u->personId = f.optText(8);
    u->shareToken = f.secret(9, false);
    u->token = f.secret(10, false);
    u->status = f.integer(11);
    return u;
}

} // namespace tolvex
