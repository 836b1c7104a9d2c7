#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct libdeflate_compressor;

namespace tolvex {

// Gzip output as a run of members, one for each fixed-size piece of the
// input, each deflated on its own: gunzip reads concatenated members as one
// stream. A piece is looked at through a few small samples first. One that
// does not shrink goes out in stored blocks, a copy and a checksum, where
// a compressor would spend far longer finding nothing; one that does is
// compressed at a fast level, since the wire is quicker than the harder
// levels. Memory is two pieces whatever the input's size. One thread.
class GzipMembers {
public:
    // Takes each member as it is made; throws to stop the stream.
    using Sink = std::function<void(const char *data, std::size_t len)>;

    static constexpr std::size_t kPiece = 1024 * 1024;

    explicit GzipMembers(Sink sink, std::size_t piece = kPiece);
    ~GzipMembers();
    GzipMembers(const GzipMembers &) = delete;
    GzipMembers &operator=(const GzipMembers &) = delete;

    void write(const void *data, std::size_t len);
    // Sends what is left; an empty input still gives one (empty) member.
    void finish();

    struct Counts {
        std::int64_t stored = 0;
        std::int64_t compressed = 0;
    };
    // The members made so far, by how their piece went out.
    const Counts &counts() const { return _counts; }

private:
    bool worthCompressing(const char *data, std::size_t len);
    void flushPiece();

    Sink _sink;
    std::size_t _piece;
    std::vector<char> _in;
    std::vector<char> _out;
    libdeflate_compressor *_fast = nullptr;
    libdeflate_compressor *_stored = nullptr;
    Counts _counts;
};

} // namespace tolvex
