#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace tolvex {

// The POSIX mode as the permission dialog reads and writes it.
class PermissionBits {
public:
    static constexpr std::uint32_t kNineBits = 0777;
    static constexpr std::uint32_t kSpecialBits = 07000; // setuid, setgid, sticky
    static constexpr std::uint32_t kUnknownStart = 0644; // the boxes when the mode cannot be read

    // The name of the file type in bits 12 to 15 ("普通文件", "目录", ...; "未知"
    // for a value with no known type).
    static QString typeName(std::uint32_t mode);
    // Three octal digits, owner, group, others, of the nine permission bits.
    static QString octalText(std::uint32_t mode);
    // The mode to set: the special bits of the old mode kept (the dialog does
    // not show them), the nine bits as chosen.
    static std::uint32_t applied(std::optional<std::uint32_t> oldMode, std::uint32_t nineBits);
};

} // namespace tolvex
