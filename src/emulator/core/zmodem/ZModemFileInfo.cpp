#include "emulator/core/zmodem/ZModemFileInfo.h"

#include <charconv>

namespace tolvex::emu {

namespace {

std::optional<std::uint64_t> numberOf(std::string_view field, int base) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, base);
    if (error != std::errc() || end == field.data()) {
        return std::nullopt;
    }
    return value;
}

std::string octal(std::uint64_t value) {
    char buf[32];
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, value, 8);
    return std::string(buf, end);
}

} // namespace

std::string ZModemFileInfo::encode() const {
    std::string out = name;
    out.push_back('\0');
    if (length) {
        out += std::to_string(*length);
        out += ' ' + octal(mtime.value_or(0));
        out += ' ' + mode.value_or(std::string("0"));
        out += " 0"; // serial number: unused
        if (filesRemaining) {
            out += ' ' + std::to_string(*filesRemaining);
            if (bytesRemaining) {
                out += ' ' + std::to_string(*bytesRemaining);
            }
        }
    }
    out.push_back('\0');
    return out;
}

ZModemFileInfo ZModemFileInfo::decode(std::string_view data) {
    ZModemFileInfo info;
    const std::size_t nul = data.find('\0');
    info.name = std::string(data.substr(0, nul));
    if (nul == std::string_view::npos) {
        return info;
    }
    std::string_view rest = data.substr(nul + 1);
    rest = rest.substr(0, rest.find('\0'));
    std::string_view fields[6];
    int count = 0;
    while (count < 6) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(start);
        const std::size_t end = rest.find(' ');
        fields[count++] = rest.substr(0, end);
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end);
    }
    if (count > 0) {
        info.length = numberOf(fields[0], 10);
    }
    if (count > 1) {
        const auto mtime = numberOf(fields[1], 8);
        if (mtime && *mtime != 0) {
            info.mtime = mtime;
        }
    }
    if (count > 2 && numberOf(fields[2], 8)) {
        info.mode = std::string(fields[2]);
    }
    if (count > 4) {
        if (const auto files = numberOf(fields[4], 10); files && *files <= 0xffffffffu) {
            info.filesRemaining = static_cast<std::uint32_t>(*files);
        }
    }
    if (count > 5) {
        info.bytesRemaining = numberOf(fields[5], 10);
    }
    return info;
}

} // namespace tolvex::emu
