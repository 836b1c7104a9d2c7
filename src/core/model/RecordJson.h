#pragma once

#include "core/model/JsonFields.h"
#include "core/model/RecordTable.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <variant>
#include <vector>

namespace tolvex::record {

// The JSON form of any record type with a RecordTable: every key of the
// table in its order, an absent optional value as null. Instantiate it in the
// record's own source file only.

template <class T>
nlohmann::ordered_json toJson(const T &record);

namespace detail {

template <class M>
nlohmann::ordered_json jsonValue(const M &v) {
    if constexpr (IsOptional<M>::value) {
        return v ? jsonValue(*v) : nlohmann::ordered_json(nullptr);
    } else if constexpr (std::is_same_v<M, QString>) {
        return json::text(v);
    } else if constexpr (std::is_same_v<M, DateTime>) {
        return json::date(v);
    } else if constexpr (std::is_same_v<M, QStringList>) {
        return json::textList(v);
    } else if constexpr (std::is_same_v<M, std::monostate>) {
        return nullptr;
    } else if constexpr (IsVariant<M>::value) {
        return std::visit([](const auto &alt) { return jsonValue(alt); }, v);
    } else if constexpr (IsVector<M>::value) {
        auto a = nlohmann::ordered_json::array();
        for (const auto &item : v) {
            a.push_back(record::toJson(item));
        }
        return a;
    } else {
        // Integers, flags and JSON values as they are.
        return nlohmann::ordered_json(v);
    }
}

template <class V>
QString fallbackText(V v) {
    if constexpr (std::is_convertible_v<V, const char *>) {
        return QString::fromUtf8(v);
    } else {
        return QString(v);
    }
}

// The member value a field reads from a JSON object. The reads are those of
// JsonFields, so a refusal names the key and the kind it wants.
template <class F>
typename F::Member readJson(const JsonFields &f, const F &field) {
    using M = typename F::Member;
    using Rule = typename F::JsonAbsent;
    using V = ValueOf<M>;
    constexpr bool required = std::is_same_v<Rule, Required>;
    constexpr bool optional = std::is_same_v<Rule, Optional>;
    const char *key = field.key;
    if constexpr (F::form == Form::Object) {
        static_assert(optional);
        return f.optObject(key);
    } else if constexpr (F::form == Form::ObjectList) {
        static_assert(optional);
        return f.optObjectList(key);
    } else if constexpr (F::form == Form::LenientDate) {
        static_assert(optional && std::is_same_v<V, DateTime>);
        return f.lenientDate(key);
    } else if constexpr (std::is_same_v<V, QString>) {
        if constexpr (required) {
            return f.text(key);
        } else if constexpr (optional) {
            return f.optText(key);
        } else {
            return f.textOr(key, fallbackText(field.json.value));
        }
    } else if constexpr (std::is_same_v<V, std::int64_t>) {
        if constexpr (required) {
            return f.integer(key);
        } else if constexpr (optional) {
            return f.optInteger(key);
        } else {
            return f.integerOr(key, field.json.value);
        }
    } else if constexpr (std::is_same_v<V, bool>) {
        static_assert(!optional);
        if constexpr (required) {
            return f.flag(key);
        } else {
            return f.flagOr(key, field.json.value);
        }
    } else if constexpr (std::is_same_v<V, DateTime>) {
        static_assert(required, "a date is read strictly and required, or leniently and optional");
        return f.date(key);
    } else {
        static_assert(std::is_same_v<V, QStringList> && optional, "no JSON reading for this member type");
        return f.optTextList(key);
    }
}

} // namespace detail

template <class T>
nlohmann::ordered_json toJson(const T &record) {
    nlohmann::ordered_json j;
    std::apply([&](const auto &...field) { ((j[field.key] = detail::jsonValue(record.*field.member)), ...); },
               RecordTable<T>::fields);
    return j;
}

// A record read from a JSON object, key by key in table order. Throws
// RecordFormatError for a refused object.
template <class T>
T fromJson(const nlohmann::ordered_json &json) {
    const JsonFields f(RecordTable<T>::name, json);
    T record;
    std::apply([&](const auto &...field) { ((record.*field.member = detail::readJson(f, field)), ...); },
               RecordTable<T>::fields);
    return record;
}

} // namespace tolvex::record
