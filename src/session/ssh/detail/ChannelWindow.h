#pragma once

#include <libssh/libssh.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tolvex::detail {

// A read buffer whose pages are committed only as bytes are read into it: a
// window-sized read takes a few bytes of stderr at most, and a zero-filled
// buffer of the window's size made each connection hold all of it.
class ReadScratch {
public:
    char *reserve(std::size_t size) {
        if (size > _size) {
            _bytes.reset(new char[size]); // left uninitialised on purpose
            _size = size;
        }
        return _bytes.get();
    }
    const char *data() const { return _bytes.get(); }

private:
    std::unique_ptr<char[]> _bytes;
    std::size_t _size = 0;
};

// libssh 0.10 keeps a channel's receive window at 1,280,000 bytes, topped up
// only when it falls below half, and has no call to set it. It does grow the
// window to a read's size when a read asks for more than is buffered and
// open; a zero-wait read of stderr with a window-sized count does that without
// taking any of stdout. Returns the stderr bytes it took (in `scratch`), 0 for
// none, or SSH_ERROR. Worker thread only.
int openWindowReadingStderr(ssh_channel ch, std::uint32_t window, ReadScratch &scratch);

} // namespace tolvex::detail
