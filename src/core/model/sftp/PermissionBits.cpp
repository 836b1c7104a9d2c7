/*
 * Splits a POSIX mode into its type, special and permission bits with shifts and masks.
 */
#include "core/model/sftp/PermissionBits.h"

namespace tolvex {

QString PermissionBits::typeName(std::uint32_t mode) {
    // A regular file listed as 0100644 gives 8 here; a mode without type bits gives 0 and takes
    // the default.
    switch ((mode >> 12) & 0xF) {
    case 8: return QStringLiteral("普通文件");
    case 4: return QStringLiteral("目录");
    case 10: return QStringLiteral("符号链接");
    case 6: return QStringLiteral("块设备");
    case 2: return QStringLiteral("字符设备");
    case 1: return QStringLiteral("管道");
    case 12: return QStringLiteral("套接字");
    default: // 14 is a whiteout
        return QStringLiteral("未知");
    }
}

QString PermissionBits::octalText(std::uint32_t mode) {
    return QStringLiteral("%1").arg(mode & kNineBits, 3, 8, QLatin1Char('0'));
}

std::uint32_t PermissionBits::applied(std::optional<std::uint32_t> oldMode, std::uint32_t nineBits) {
    // Old 04755 with 0644 chosen gives 04644. The type bits are dropped, and without an old mode
    // no special bits are set.
    return (oldMode.value_or(0) & kSpecialBits) | (nineBits & kNineBits);
}

} // namespace tolvex
