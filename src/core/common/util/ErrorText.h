#pragma once

#include <QString>

#include <exception>

namespace tolvex {

// The text of a caught error: what() of a standard exception, a thrown
// QString as it is, "unknown error" for anything else.
inline QString errorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (const QString &text) {
        return text;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The text of the error being handled; call only inside a catch block.
inline QString currentErrorText() { return errorText(std::current_exception()); }

} // namespace tolvex
