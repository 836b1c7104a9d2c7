#pragma once

#include "core/model/UserModel.h"
#include "core/storage/BoxAdapter.h"

namespace tolvex {

// Type id 3 (tag 35), 11 fields, indices 1–11; pwd, shareToken and token sealed.
class UserModelAdapter : public RecordAdapter<UserModel> {
public:
    static constexpr int kTypeId = 3;
    UserModelAdapter() : RecordAdapter(kTypeId) {}
    const char *recordName() const override { return "UserModel"; }

protected:
    std::vector<BoxField> write(const UserModel &r) const override;
    std::shared_ptr<UserModel> read(const BoxFields &f) const override;
};

} // namespace tolvex
