#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct UConverter;

namespace tolvex {

// One direction-pair of a terminal character set: decodes the remote output
// and encodes the local input. Both directions keep their state across
// chunks, so a character split between two reads comes out whole. Malformed
// input becomes U+FFFD; a character the set cannot hold is sent as "?".
class TerminalCodec {
public:
    // The codec of a host's stored label; a label not in the list (other
    // case, empty) gives UTF-8.
    static std::unique_ptr<TerminalCodec> forLabel(const QString &label);
    // The ICU converter name behind a label, none for an unknown label.
    static std::optional<QString> converterName(const QString &label);
    // True for the one label whose output takes the ZMODEM route.
    static bool isUtf8Route(const QString &label) { return label == QLatin1String("utf-8"); }

    explicit TerminalCodec(const QString &converterName); // throws std::runtime_error
    ~TerminalCodec();
    TerminalCodec(const TerminalCodec &) = delete;
    TerminalCodec &operator=(const TerminalCodec &) = delete;

    QString name() const { return _name; }
    QString decode(const QByteArray &chunk);
    // The end of the stream: an incomplete character left over becomes U+FFFD.
    QString flushDecoder();
    QByteArray encode(const QString &text);

private:
    QString _name;
    UConverter *_decoder = nullptr;
    UConverter *_encoder = nullptr;
    const char16_t *_upperHalf = nullptr; // single-byte sets built in
};

} // namespace tolvex
