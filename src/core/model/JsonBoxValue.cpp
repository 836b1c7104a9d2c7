/*
 * Converts between JSON values and box values by recursion over arrays and objects. toBox uses
 * only the general kinds, while toJson accepts the special ones too, such as typed lists, sealed
 * texts and dates. A round trip that starts from a box value can therefore change its kind: a text
 * list comes back as a general list, a date as a text.
 */
#include "core/model/JsonBoxValue.h"

#include <QString>

namespace tolvex {

BoxValue JsonBoxValue::toBox(const nlohmann::ordered_json &j) {
    switch (j.type()) {
    case nlohmann::ordered_json::value_t::null:
    case nlohmann::ordered_json::value_t::discarded: return {};
    case nlohmann::ordered_json::value_t::boolean: return BoxValue(j.get<bool>());
    case nlohmann::ordered_json::value_t::number_integer: return BoxValue(j.get<std::int64_t>());
    // The JSON parser stores non-negative integers as unsigned, so a parsed 9600 takes this branch
    // and becomes a signed box integer.
    case nlohmann::ordered_json::value_t::number_unsigned: return BoxValue(std::int64_t(j.get<std::uint64_t>()));
    case nlohmann::ordered_json::value_t::number_float: return BoxValue(j.get<double>());
    case nlohmann::ordered_json::value_t::string:
        return BoxValue(QString::fromStdString(j.get_ref<const std::string &>()));
    case nlohmann::ordered_json::value_t::binary: {
        const auto &b = j.get_binary();
        return BoxValue(QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size())));
    }
    case nlohmann::ordered_json::value_t::array: {
        BoxValue::List l;
        l.reserve(j.size());
        for (const auto &item : j) {
            l.push_back(toBox(item));
        }
        return BoxValue(std::move(l));
    }
    case nlohmann::ordered_json::value_t::object: {
        BoxValue::Map m;
        m.reserve(j.size());
        // The box map is a sequence of pairs, so the keys keep their JSON order.
        for (const auto &[k, v] : j.items()) {
            m.emplace_back(BoxValue(QString::fromStdString(k)), toBox(v));
        }
        return BoxValue(std::move(m));
    }
    }
    return {};
}

namespace {
// JSON keys must be texts. A text key is used as it is, and another kind goes through toJson: the
// integer 5 becomes "5", a date its ISO text, and none becomes "null".
std::string keyText(const BoxValue &k) {
    if (auto s = k.as<QString>()) {
        return s->toStdString();
    }
    const auto j = JsonBoxValue::toJson(k);
    return j.is_string() ? j.get<std::string>() : j.dump();
}
} // namespace

nlohmann::ordered_json JsonBoxValue::toJson(const BoxValue &v) {
    using K = BoxValue::Kind;
    using J = nlohmann::ordered_json;
    switch (v.kind()) {
    case K::None: return nullptr;
    case K::Int: return *v.as<std::int64_t>();
    case K::Double: return *v.as<double>();
    case K::Bool: return *v.as<bool>();
    case K::Text: return v.as<QString>()->toStdString();
    // The plain text comes out, and toBox would store it as an ordinary text, not a sealed one.
    case K::Sealed: return v.as<SealedText>()->plain.toStdString();
    case K::Bytes: {
        J a = J::array();
        // The cast keeps each byte within 0 to 255; where char is signed, byte 0xFF would
        // otherwise give -1. toBox reads the result back as a list of integers, not as bytes.
        for (char c : *v.as<QByteArray>()) {
            a.push_back(int(static_cast<unsigned char>(c)));
        }
        return a;
    }
    case K::IntList: return *v.as<std::vector<std::int64_t>>();
    case K::DoubleList: return *v.as<std::vector<double>>();
    case K::BoolList: {
        J a = J::array();
        for (bool b : *v.as<std::vector<bool>>()) {
            a.push_back(b);
        }
        return a;
    }
    case K::TextList: {
        J a = J::array();
        for (const auto &s : *v.as<QStringList>()) {
            a.push_back(s.toStdString());
        }
        return a;
    }
    case K::List: {
        J a = J::array();
        for (const auto &item : *v.as<BoxValue::List>()) {
            a.push_back(toJson(item));
        }
        return a;
    }
    case K::Map: {
        J o = J::object();
        for (const auto &[k, item] : *v.as<BoxValue::Map>()) {
            // Keys that share a text form fall together: with the integer 1 and then the text "1",
            // a single member "1" remains, holding the later value.
            o[keyText(k)] = toJson(item);
        }
        return o;
    }
    case K::References: {
        J a = J::array();
        for (const auto &k : v.as<BoxReferences>()->keys) {
            a.push_back(k.toString().toStdString());
        }
        return a;
    }
    case K::DateTime: return v.as<DateTime>()->toIso().toStdString();
    case K::BigInteger: return v.as<BoxBigInteger>()->digits.toStdString();
    // A nested record has no JSON form here and becomes null, so its content is not carried over.
    case K::Record: return nullptr;
    }
    return nullptr;
}

} // namespace tolvex
