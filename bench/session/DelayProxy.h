#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvex::bench {

// A TCP relay on 127.0.0.1 that holds every chunk for a fixed time in each
// direction before passing it on: a round trip of twice that delay between
// a client and a loopback server, where no netem qdisc is available. It adds
// delay only; the bandwidth stays the loopback's.
class DelayProxy {
public:
    DelayProxy(int targetPort, std::chrono::microseconds oneWay);
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    // The port clients connect to; 0 when it could not listen.
    int port() const { return _port; }

private:
    struct Direction;
    struct Link;
    void acceptLoop();

    int _target;
    std::chrono::microseconds _delay;
    int _listen = -1;
    int _port = 0;
    std::thread _acceptor;
    std::mutex _mutex;
    std::vector<std::unique_ptr<Link>> _links;
    bool _stopping = false;
};

} // namespace tolvex::bench
