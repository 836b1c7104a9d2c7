#include "emulator/core/buffer/BufferRange.h"

namespace tolvex::emu {

std::vector<BufferSegment> BufferRangeLine::toSegments() const {
    const BufferRangeLine n = normalized();
    std::vector<BufferSegment> out;
    if (n.end.y >= n.begin.y)
        out.reserve(static_cast<std::size_t>(n.end.y - n.begin.y + 1));
    for (int y = n.begin.y; y <= n.end.y; ++y) {
        BufferSegment s;
        s.range = this;
        s.line = y;
        if (y == n.begin.y)
            s.start = n.begin.x;
        if (y == n.end.y)
            s.end = n.end.x;
        out.push_back(s);
    }
    return out;
}

BufferRangeLine BufferRangeLine::merge(const BufferRangeLine &other) const {
    const BufferRangeLine n = normalized();
    BufferRangeLine r = n;
    // The other range's offset wins ties.
    if (!n.begin.isBefore(other.begin))
        r.begin = other.begin;
    if (!other.end.isBefore(n.end))
        r.end = other.end;
    return r;
}

bool BufferSegment::operator==(const BufferSegment &o) const {
    const bool sameRange = range == o.range || (range && o.range && *range == *o.range);
    return sameRange && line == o.line && start == o.start && end == o.end;
}

std::size_t BufferSegment::hash() const {
    std::size_t h = range ? range->hash() : 0;
    h ^= std::hash<int>()(line);
    h ^= start ? std::hash<int>()(*start) : 0x9e3779b9u;
    h ^= end ? std::hash<int>()(*end) << 1 : 0x7f4a7c15u;
    return h;
}

std::string BufferSegment::toString() const {
    return "Segment(" + std::to_string(line) + ", " + (start ? std::to_string(*start) : std::string("start")) + " -> " +
           (end ? std::to_string(*end) : std::string("end")) + ")";
}

} // namespace tolvex::emu
