#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvex::emu {

// What a ZFILE announces (all but the name may be missing).
struct ZModemFileInfo {
    std::string name;
    std::optional<std::uint64_t> length;
    std::optional<std::uint64_t> mtime; // seconds since 1970
    std::optional<std::string> mode;    // octal text, e.g. "100644"
    std::optional<std::uint32_t> filesRemaining;
    std::optional<std::uint64_t> bytesRemaining;

    // The ZFILE data: "name\0length mtime mode serial files bytes\0".
    std::string encode() const;
    static ZModemFileInfo decode(std::string_view data);
};

} // namespace tolvex::emu
