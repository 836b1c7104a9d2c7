/*
 * Builds a box adapter for a record type from its RecordTable, so the type needs no write or read
 * code of its own. At compile time boxOrder sorts the table by box index, and the JSON-only
 * entries at its front are skipped. TableAdapter walks the rest: write passes each member through
 * boxValue, and read fills a new record through readBox, which picks a reader by the member's
 * type, form and absence rule. Both walks go in ascending index order, and conditional secrets
 * depend on that when read.
 */
#pragma once

#include "core/model/JsonBoxValue.h"
#include "core/model/RecordTable.h"
#include "core/storage/BoxAdapter.h"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>
#include <vector>

namespace tolvex::record {

namespace detail {

// The table's fields that the box keeps, as positions in the table, by ascending index.
template <class T>
constexpr auto boxOrder() {
    constexpr std::size_t all = std::tuple_size_v<std::remove_cvref_t<decltype(RecordTable<T>::fields)>>;
    std::array<std::pair<int, std::size_t>, all> byIndex{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((byIndex[I] = {std::get<I>(RecordTable<T>::fields).index, I}), ...);
    }
    (std::make_index_sequence<all>{});
    // Pairs sort by box index first. The users of this order skip JSON-only entries from the
    // front, so kJsonOnly has to sort below the real indices. In HostModel's table connectStatus,
    // at position 15, moves to the front and jumpHostIds, at position 16, follows as index 15.
    std::sort(byIndex.begin(), byIndex.end());
    return byIndex;
}

template <class T>
constexpr std::size_t jsonOnlyCount() {
    std::size_t n = 0;
    for (const auto &entry : boxOrder<T>()) {
        n += entry.first == kJsonOnly ? 1 : 0;
    }
    return n;
}

template <class T>
constexpr bool indicesAreDistinct() {
    const auto order = boxOrder<T>();
    for (std::size_t i = jsonOnlyCount<T>(); i < order.size(); ++i) {
        // Sorting puts equal indices side by side, so comparing neighbours finds every duplicate.
        // The upper limit is 255 because indices are narrowed to eight bits when written and read.
        if (order[i].first < 0 || order[i].first > 255 || (i > 0 && order[i].first == order[i - 1].first)) {
            return false;
        }
    }
    return true;
}

template <class T, class M>
BoxValue boxValue(const T &record, const M &v, Form form, bool (T::*secretWhen)() const) {
    if constexpr (IsOptional<M>::value) {
        // An empty optional still produces a field, holding none. A filled one is unwrapped and
        // handled again by its inner type, as is a variant below.
        return v ? boxValue(record, *v, form, secretWhen) : BoxValue();
    } else if constexpr (std::is_same_v<M, std::monostate>) {
        return {};
    } else if constexpr (IsVariant<M>::value) {
        return std::visit([&](const auto &alt) { return boxValue(record, alt, form, secretWhen); }, v);
    } else if constexpr (std::is_same_v<M, QString>) {
        // secretWhen is called for the SecretIf form only, and its answer comes from the record
        // being written. Only texts are sealed; a number in the same variant is stored as it is.
        const bool sealed = form == Form::Secret || (form == Form::SecretIf && (record.*secretWhen)());
        return sealed ? BoxValue(SealedText{v}) : BoxValue(v);
    } else if constexpr (std::is_same_v<M, nlohmann::ordered_json>) {
        return JsonBoxValue::toBox(v);
    } else if constexpr (IsVector<M>::value) {
        // Records inside a record, each written with its own adapter.
        BoxValue::List list;
        list.reserve(v.size());
        for (const auto &item : v) {
            // Each item is copied into its own shared record, so the box value does not depend on
            // the vector's lifetime.
            list.emplace_back(std::make_shared<typename M::value_type>(item));
        }
        return list;
    } else {
        return BoxValue(v);
    }
}

template <class V>
std::optional<V> readRecords(const BoxFields &f, std::uint8_t index) {
    const BoxValue::List *l = f.optList(index);
    // No list gives none, while an empty list gives an empty vector.
    if (!l) {
        return std::nullopt;
    }
    V out;
    out.reserve(l->size());
    for (const BoxValue &item : *l) {
        const auto *rec = item.record();
        // An item that is no record, or a record of another type, gives a null pointer and refuses
        // the field; nothing is skipped silently.
        const auto *r = rec ? dynamic_cast<const typename V::value_type *>(rec->get()) : nullptr;
        if (!r) {
            f.fail(index);
        }
        out.push_back(*r);
    }
    return out;
}

// One of the variant's kinds, whichever the value holds; a text may be sealed.
template <class V>
V readVariant(const BoxFields &f, std::uint8_t index, bool secret) {
    const BoxValue *v = f.find(index);
    // A missing field gives the variant's first kind, default-built.
    if (!v) {
        return {};
    }
    // Only texts and bytes go through the secret reader. Another kind, such as an integer, is
    // matched below even when the secret condition holds.
    if (secret && (v->as<QString>() || v->as<QByteArray>())) {
        auto s = f.secret(index, false);
        return s ? V(*s) : V();
    }
    V out;
    // Tries the variant's kinds in declared order and stops at the first that matches. The null
    // pointers are never followed; they only carry each type into the lambda.
    const bool found = [&]<class... A>(std::variant<A...> *) {
        auto take = [&]<class K>(K *) {
            if constexpr (std::is_same_v<K, std::monostate>) {
                return false;
            } else if (const K *k = v->as<K>()) {
                out = *k;
                return true;
            }
            return false;
        };
        return (take(static_cast<A *>(nullptr)) || ...);
    }(static_cast<V *>(nullptr));
    // A value whose kind is not among the variant's is an error, unlike a missing one.
    if (!found) {
        f.fail(index);
    }
    return out;
}

template <class T, class F>
typename F::Member readBox(const BoxFields &f, const T &record, const F &field) {
    using M = typename F::Member;
    using Rule = typename F::BoxAbsent;
    using V = ValueOf<M>;
    constexpr bool required = std::is_same_v<Rule, Required>;
    constexpr bool optional = std::is_same_v<Rule, Optional>;
    // The narrowing loses nothing, because TableAdapter asserts at compile time that the indices
    // lie within 0..255.
    const auto index = std::uint8_t(field.index);
    if constexpr (F::form == Form::Object) {
        static_assert(optional);
        const BoxValue::Map *m = f.optMap(index);
        return m ? M(JsonBoxValue::toJson(BoxValue(*m))) : M();
    } else if constexpr (F::form == Form::ObjectList) {
        static_assert(optional);
        const BoxValue::List *l = f.optList(index);
        if (!l) {
            return M();
        }
        // All items are checked before conversion, since toJson would accept other kinds too and
        // the result would no longer be a list of objects.
        for (const BoxValue &item : *l) {
            if (item.kind() != BoxValue::Kind::Map) {
                f.fail(index);
            }
        }
        return M(JsonBoxValue::toJson(BoxValue(*l)));
    } else if constexpr (IsVariant<M>::value) {
        // The condition is asked of a record that is only partly filled. It may rely on box fields
        // with a lower index, which are already read; those with a higher index, and JSON-only
        // ones, still hold their defaults.
        return readVariant<M>(f, index, F::form == Form::SecretIf && (record.*field.secretWhen)());
    } else if constexpr (IsVector<V>::value) {
        static_assert(optional);
        return readRecords<V>(f, index);
    } else if constexpr (F::form == Form::Secret) {
        // Secrets must be texts and cannot have a fallback text in the table.
        static_assert(std::is_same_v<V, QString> && !std::is_same_v<Rule, Or<const char *>>);
        // A required secret that does not open reads as "".
        if constexpr (required) {
            return f.secret(index, true).value_or(QString());
        } else {
            return f.secret(index, false);
        }
    } else {
        // Each branch yields an optional, so the absence rules below work alike for every member
        // type.
        auto read = [&] {
            if constexpr (std::is_same_v<V, QString>) {
                return f.optText(index);
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                return f.optInteger(index);
            } else if constexpr (std::is_same_v<V, bool>) {
                return f.optFlag(index);
            } else if constexpr (std::is_same_v<V, DateTime>) {
                return f.optDateTime(index);
            } else {
                static_assert(std::is_same_v<V, QStringList>, "no box reading for this member type");
                return f.optTextList(index);
            }
        }();
        // The table's rule decides what absence means: a required field fails, an optional one
        // stays none, and the remaining case takes the fallback from the table.
        if constexpr (required) {
            if (!read) {
                f.fail(index);
            }
            return *read;
        } else if constexpr (optional) {
            return read;
        } else {
            if constexpr (std::is_same_v<V, QString>) {
                // Fallback texts are kept as UTF-8 literals, which fit in a constexpr table, and
                // become a QString only here.
                return read.value_or(QString::fromUtf8(field.box.value));
            } else {
                return read.value_or(V(field.box.value));
            }
        }
    }
}

} // namespace detail

// The box adapter of a record type with a RecordTable: every field the box
// keeps, in ascending index order, read back by the table's rules.
template <class T>
class TableAdapter final : public RecordAdapter<T> {
    using Table = RecordTable<T>;
    static constexpr auto kOrder = detail::boxOrder<T>();
    static constexpr std::size_t kSkip = detail::jsonOnlyCount<T>();
    // For a table of 19 fields with one JSON-only entry, as HostModel has, kSkip is 1 and kCount
    // is 18.
    static constexpr std::size_t kCount = kOrder.size() - kSkip;
    static_assert(detail::indicesAreDistinct<T>(), "box indices must be distinct and within 0..255");

public:
    // Needs a typeId in the table, so a JSON-only table without one, such as Friend's, cannot be
    // used here.
    TableAdapter() : RecordAdapter<T>(Table::typeId) {}
    const char *recordName() const override { return Table::name; }

protected:
    std::vector<BoxField> write(const T &r) const override {
        std::vector<BoxField> out;
        out.reserve(kCount);
        // The comma fold runs from left to right, so the fields are appended in ascending index
        // order. The position is a template argument because std::get needs it at compile time.
        [&]<std::size_t... K>(std::index_sequence<K...>) {
            (
                [&] {
                    const auto &field = std::get<kOrder[kSkip + K].second>(Table::fields);
                    out.push_back({std::uint8_t(field.index),
                                   detail::boxValue(r, r.*field.member, std::remove_cvref_t<decltype(field)>::form,
                                                    field.secretWhen)});
                }(),
                ...);
        }
        (std::make_index_sequence<kCount>{});
        return out;
    }

    std::shared_ptr<T> read(const BoxFields &f) const override {
        // T must be default-constructible; members that the box does not keep retain their initial
        // values.
        auto r = std::make_shared<T>();
        // The order matters here: each member is assigned before the next readBox call, which may
        // look at the record to decide whether a field is secret.
        [&]<std::size_t... K>(std::index_sequence<K...>) {
            ((r.get()->*std::get<kOrder[kSkip + K].second>(Table::fields).member =
                  detail::readBox(f, *r, std::get<kOrder[kSkip + K].second>(Table::fields))),
             ...);
        }
        (std::make_index_sequence<kCount>{});
        return r;
    }
};

} // namespace tolvex::record
