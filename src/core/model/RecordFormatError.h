#pragma once

#include <QString>

#include <stdexcept>

namespace tolvex {

// A JSON object that fromJson refuses: a required key absent or null, or a
// value of another JSON type than the field's.
class RecordFormatError : public std::runtime_error {
public:
    explicit RecordFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

} // namespace tolvex
