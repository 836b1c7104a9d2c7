#pragma once

#include "core/common/reactive/Observable.h"
#include "core/model/command_market/CommandMarketClassModel.h"
#include "core/model/command_market/CommandMarketModel.h"

#include <QString>

#include <optional>

namespace tolvex {

// The market's state, one for the run, owned by CommandMarketLogic.
class CommandMarketState {
public:
    // Category ids the client itself puts in front of the service's.
    static constexpr qint64 kAllClasses = 0;
    static constexpr qint64 kOwnUploads = 1;
    static constexpr int kPageSize = 20;

    Rx<QString> keyword;     // sent with every page request
    Rx<bool> loading{false}; // exactly while a page request is under way
    Rx<qint64> classId{kAllClasses};
    RxList<CommandMarketModel> records;
    RxList<CommandMarketClassModel> classes;
    Rx<std::optional<CommandMarketModel>> hoveredRecord;
    Rx<int> current{1}; // counted from 1
    Rx<int> size{kPageSize};
    Rx<qint64> total{0}; // as the service reported it

    // Whole pages, the last one partly filled: 0 records give 0 pages.
    qint64 totalPages() const { return size() > 0 ? (total() + size() - 1) / size() : 0; }
};

} // namespace tolvex
