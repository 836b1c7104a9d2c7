#include "session/sftp/GzipMembers.h"

#include <libdeflate.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace tolvex {

namespace {

// libdeflate's fastest level: on two busy cores, harder levels cost more
// time than the bytes they save take on the wire.
constexpr int kFastLevel = 1;
constexpr std::size_t kSample = 4096;
constexpr int kSamples = 3;

} // namespace

GzipMembers::GzipMembers(Sink sink, std::size_t piece)
    : _sink(std::move(sink)), _piece(std::max<std::size_t>(piece, kSample)) {
    _in.reserve(_piece);
    _fast = libdeflate_alloc_compressor(kFastLevel);
    _stored = libdeflate_alloc_compressor(0);
    if (!_fast || !_stored) {
        libdeflate_free_compressor(_fast);
        libdeflate_free_compressor(_stored);
        throw std::bad_alloc();
    }
    _out.resize(libdeflate_gzip_compress_bound(nullptr, _piece)); // the bound of every level
}

GzipMembers::~GzipMembers() {
    libdeflate_free_compressor(_fast);
    libdeflate_free_compressor(_stored);
}

void GzipMembers::write(const void *data, std::size_t len) {
    const char *p = static_cast<const char *>(data);
    while (len > 0) {
        const std::size_t n = std::min(len, _piece - _in.size());
        _in.insert(_in.end(), p, p + n);
        p += n;
        len -= n;
        if (_in.size() == _piece) {
            flushPiece();
        }
    }
}

void GzipMembers::finish() {
    if (!_in.empty() || _counts.stored + _counts.compressed == 0) {
        flushPiece();
    }
}

// Samples from the start, the middle and the end: a piece of a tar stream
// often holds the tail of one file and the head of the next. Worth it when
// they shrink to under 60 %: less and the copy beats the compressor.
bool GzipMembers::worthCompressing(const char *data, std::size_t len) {
    char scratch[kSample + 64];
    std::size_t in = 0, out = 0;
    const std::size_t take = std::min(len, kSample);
    for (int i = 0; i < kSamples; ++i) {
        const std::size_t at = len <= take ? 0 : (len - take) * static_cast<std::size_t>(i) / (kSamples - 1);
        const std::size_t n = libdeflate_deflate_compress(_fast, data + at, take, scratch, sizeof scratch);
        in += take;
        out += n == 0 ? take : n;
        if (len <= take) {
            break;
        }
    }
    return out * 10 < in * 6;
}

void GzipMembers::flushPiece() {
    const bool compress = worthCompressing(_in.data(), _in.size());
    const std::size_t n =
        libdeflate_gzip_compress(compress ? _fast : _stored, _in.data(), _in.size(), _out.data(), _out.size());
    if (n == 0) {
        throw std::length_error("gzip member larger than its bound");
    }
    _in.clear();
    ++(compress ? _counts.compressed : _counts.stored);
    _sink(_out.data(), n);
}

} // namespace tolvex
