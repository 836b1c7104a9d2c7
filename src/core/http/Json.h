#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace tolvex {

// Service answers keep their key order and the integer/real distinction.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString fromStd(const std::string &s) { return QString::fromStdString(s); }

} // namespace tolvex
