#pragma once

#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

namespace tolvex {

// The field table of one record type, specialised next to the type:
//   name    the type's name in error texts
//   typeId  its box type id (stored types only)
//   fields  a tuple of record::Field in JSON key order
// One table serves the JSON form (RecordJson.h) and the box adapter
// (RecordBoxAdapter.h), so a field is written down once.
template <class T>
struct RecordTable;

namespace record {

// What a reader makes of a field that is absent (a null JSON value or a box
// value of tag 0 count as absent).
struct Required {}; // refuses the record
struct Optional {}; // none: the member is a std::optional
template <class V>
struct Or { // this value
    V value;
};

// How a field is kept where its member type does not say it.
enum class Form {
    Plain,
    Secret,      // sealed in the box, plain in JSON
    SecretIf,    // sealed in the box when the record's predicate holds
    LenientDate, // a JSON text that is not a date reads as none
    Object,      // a JSON object, a map in the box
    ObjectList,  // a JSON array of objects, a list of maps in the box
};

// The box index of a field only the JSON form carries.
inline constexpr int kJsonOnly = -1;

template <class M>
struct IsOptional : std::false_type {};
template <class V>
struct IsOptional<std::optional<V>> : std::true_type {};

template <class M>
struct ValueOfT {
    using type = M;
};
template <class V>
struct ValueOfT<std::optional<V>> {
    using type = V;
};
// The value type of a member, optional or not.
template <class M>
using ValueOf = typename ValueOfT<M>::type;

template <class M>
struct IsVector : std::false_type {};
template <class V>
struct IsVector<std::vector<V>> : std::true_type {};

template <class M>
struct IsVariant : std::false_type {};
template <class... V>
struct IsVariant<std::variant<V...>> : std::true_type {};

// Optional members may be absent, all others are required, unless a field says otherwise.
template <class M>
using AbsentRule = std::conditional_t<IsOptional<M>::value, Optional, Required>;

// One field: JSON key, box index, member, the JSON and the box readers' rule
// for an absent value, and its form. Built with field() or jsonOnly() and
// adjusted with the calls below, e.g. field("port", 2, &HostModel::port).jsonOr(22).
template <class T, class M, class JsonRule = AbsentRule<M>, class BoxRule = AbsentRule<M>, Form F = Form::Plain>
struct Field {
    using Record = T;
    using Member = M;
    using JsonAbsent = JsonRule;
    using BoxAbsent = BoxRule;
    static constexpr Form form = F;

    const char *key;
    int index;
    M T::*member;
    JsonRule json{};
    BoxRule box{};
    bool (T::*secretWhen)() const = nullptr;

    // Absent in JSON gives v.
    template <class V>
    constexpr Field<T, M, Or<V>, BoxRule, F> jsonOr(V v) const {
        return {key, index, member, {v}, box, secretWhen};
    }
    // Absent in JSON or in the box gives v.
    template <class V>
    constexpr Field<T, M, Or<V>, Or<V>, F> orDefault(V v) const {
        return {key, index, member, {v}, {v}, secretWhen};
    }
    constexpr Field<T, M, JsonRule, BoxRule, Form::Secret> secret() const {
        return {key, index, member, json, box, secretWhen};
    }
    constexpr Field<T, M, JsonRule, BoxRule, Form::SecretIf> secretIf(bool (T::*when)() const) const {
        return {key, index, member, json, box, when};
    }
    constexpr Field<T, M, JsonRule, BoxRule, Form::LenientDate> lenientDate() const {
        return {key, index, member, json, box, secretWhen};
    }
    constexpr Field<T, M, JsonRule, BoxRule, Form::Object> object() const {
        return {key, index, member, json, box, secretWhen};
    }
    constexpr Field<T, M, JsonRule, BoxRule, Form::ObjectList> objectList() const {
        return {key, index, member, json, box, secretWhen};
    }
};

template <class T, class M>
constexpr Field<T, M> field(const char *key, int index, M T::*member) {
    return {key, index, member};
}
template <class T, class M>
constexpr Field<T, M> jsonOnly(const char *key, M T::*member) {
    return {key, kJsonOnly, member};
}

} // namespace record
} // namespace tolvex
