#pragma once

#include <QHashFunctions>
#include <QString>

#include <compare>
#include <cstdint>
#include <functional>

namespace tolvex {

// A box key: an unsigned 32-bit integer or a text of at most 255 UTF-8 bytes.
// Keys order integers first, numerically, then texts by UTF-16 code units.
class BoxKey {
public:
    BoxKey() = default;
    BoxKey(std::uint32_t number) : _isInt(true), _int(number) {} // NOLINT: implicit on purpose
    BoxKey(QString text) : _text(std::move(text)) {}             // NOLINT
    BoxKey(const char *text) : _text(QString::fromUtf8(text)) {} // NOLINT

    bool isInt() const { return _isInt; }
    std::uint32_t toInt() const { return _int; }
    const QString &text() const { return _text; }

    // Decimal text of an integer key, the text of a text key.
    QString toString() const { return _isInt ? QString::number(_int) : _text; }

    std::strong_ordering operator<=>(const BoxKey &o) const {
        if (_isInt != o._isInt) {
            return _isInt ? std::strong_ordering::less : std::strong_ordering::greater;
        }
        if (_isInt) {
            return _int <=> o._int;
        }
        // QString compares UTF-16 code unit by code unit.
        const int c = QString::compare(_text, o._text, Qt::CaseSensitive);
        return c < 0 ? std::strong_ordering::less
                     : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
    bool operator==(const BoxKey &o) const {
        return _isInt == o._isInt && (_isInt ? _int == o._int : _text == o._text);
    }

private:
    bool _isInt = false;
    std::uint32_t _int = 0;
    QString _text;
};

} // namespace tolvex

template <>
struct std::hash<tolvex::BoxKey> {
    std::size_t operator()(const tolvex::BoxKey &k) const noexcept {
        return k.isInt() ? std::hash<std::uint32_t>{}(k.toInt()) : qHash(k.text());
    }
};
