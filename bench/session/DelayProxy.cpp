#include "session/DelayProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tolvex::bench {

namespace {
using Clock = std::chrono::steady_clock;

void noDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}
} // namespace

// One way of a link: the reader stamps each chunk with the time it may
// leave, the writer sends it then. An empty chunk carries the end of stream.
struct DelayProxy::Direction {
    struct Chunk {
        Clock::time_point due;
        std::vector<char> bytes;
    };
    int from = -1, to = -1;
    std::chrono::microseconds delay{};
    std::mutex m;
    std::condition_variable cv;
    std::deque<Chunk> queue;
    bool done = false;
    std::thread reader, writer;

    void start() {
        reader = std::thread([this] { readLoop(); });
        writer = std::thread([this] { writeLoop(); });
    }

    void readLoop() {
        for (;;) {
            std::vector<char> buf(256 * 1024);
            const ssize_t n = ::read(from, buf.data(), buf.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
            {
                std::lock_guard lock(m);
                queue.push_back({Clock::now() + delay, std::move(buf)});
            }
            cv.notify_one();
            if (n <= 0) {
                return;
            }
        }
    }

    void writeLoop() {
        std::unique_lock lock(m);
        for (;;) {
            cv.wait(lock, [this] { return done || !queue.empty(); });
            if (done) {
                return;
            }
            const Clock::time_point due = queue.front().due;
            if (cv.wait_until(lock, due, [this] { return done; })) {
                return;
            }
            Chunk c = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            if (c.bytes.empty()) {
                ::shutdown(to, SHUT_WR);
                return;
            }
            const char *p = c.bytes.data();
            size_t left = c.bytes.size();
            while (left > 0) {
                const ssize_t w = ::send(to, p, left, MSG_NOSIGNAL);
                if (w < 0 && errno == EINTR) {
                    continue;
                }
                if (w <= 0) {
                    ::shutdown(from, SHUT_RD); // the other end is gone: stop reading too
                    return;
                }
                p += w;
                left -= static_cast<size_t>(w);
            }
            lock.lock();
        }
    }

    void stop() {
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_all();
        ::shutdown(from, SHUT_RDWR);
        for (std::thread *t : {&reader, &writer}) {
            if (t->joinable()) {
                t->join();
            }
        }
    }
};

struct DelayProxy::Link {
    int client = -1, server = -1;
    Direction up, down;
    ~Link() {
        up.stop();
        down.stop();
        ::close(client);
        ::close(server);
    }
};

DelayProxy::DelayProxy(int targetPort, std::chrono::microseconds oneWay) : _target(targetPort), _delay(oneWay) {
    _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (_listen < 0 || ::bind(_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(_listen, 16) != 0 ||
        ::getsockname(_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        return;
    }
    _port = ntohs(a.sin_port);
    _acceptor = std::thread([this] { acceptLoop(); });
}

DelayProxy::~DelayProxy() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    if (_listen >= 0) {
        ::shutdown(_listen, SHUT_RDWR);
    }
    if (_acceptor.joinable()) {
        _acceptor.join();
    }
    if (_listen >= 0) {
        ::close(_listen);
    }
    _links.clear();
}

void DelayProxy::acceptLoop() {
    for (;;) {
        const int client = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(_target));
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(client);
            if (server >= 0) {
                ::close(server);
            }
            continue;
        }
        noDelay(client);
        noDelay(server);
        auto link = std::make_unique<Link>();
        link->client = client;
        link->server = server;
        link->up.from = client;
        link->up.to = server;
        link->down.from = server;
        link->down.to = client;
        link->up.delay = link->down.delay = _delay;
        std::lock_guard lock(_mutex);
        if (_stopping) {
            return; // the link closes both sockets
        }
        link->up.start();
        link->down.start();
        _links.push_back(std::move(link));
    }
}

} // namespace tolvex::bench
