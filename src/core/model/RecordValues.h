#pragma once

#include "core/storage/BoxValue.h"

#include <optional>

namespace tolvex::record {

// Field values for the adapters: none for an absent optional value.
template <class T>
BoxValue opt(const std::optional<T> &v) {
    return v ? BoxValue(*v) : BoxValue();
}
// A secret field: sealed when present.
inline BoxValue secret(const std::optional<QString> &v) { return v ? BoxValue(SealedText{*v}) : BoxValue(); }
inline BoxValue secret(const QString &v) { return BoxValue(SealedText{v}); }

} // namespace tolvex::record
