#include "session/serial/LibSerialPort.h"

#include <QDir>
#include <QFileInfo>

#include <libserialport.h>

#include <cerrno>
#include <dlfcn.h>
#include <stdexcept>

namespace tolvex {

namespace {
struct Api {
    decltype(&sp_get_port_by_name) getPortByName = &sp_get_port_by_name;
    decltype(&sp_free_port) freePort = &sp_free_port;
    decltype(&sp_open) open = &sp_open;
    decltype(&sp_close) close = &sp_close;
    decltype(&sp_last_error_code) lastErrorCode = &sp_last_error_code;
    decltype(&sp_last_error_message) lastErrorMessage = &sp_last_error_message;
    decltype(&sp_free_error_message) freeErrorMessage = &sp_free_error_message;
    decltype(&sp_new_config) newConfig = &sp_new_config;
    decltype(&sp_free_config) freeConfig = &sp_free_config;
    decltype(&sp_set_config_baudrate) setBaudrate = &sp_set_config_baudrate;
    decltype(&sp_set_config_bits) setBits = &sp_set_config_bits;
    decltype(&sp_set_config_stopbits) setStopbits = &sp_set_config_stopbits;
    decltype(&sp_set_config_parity) setParity = &sp_set_config_parity;
    decltype(&sp_set_config) setConfig = &sp_set_config;
    decltype(&sp_nonblocking_write) nonblockingWrite = &sp_nonblocking_write;
    decltype(&sp_nonblocking_read) nonblockingRead = &sp_nonblocking_read;
    decltype(&sp_input_waiting) inputWaiting = &sp_input_waiting;
    decltype(&sp_new_event_set) newEventSet = &sp_new_event_set;
    decltype(&sp_add_port_events) addPortEvents = &sp_add_port_events;
    decltype(&sp_wait) wait = &sp_wait;
    decltype(&sp_free_event_set) freeEventSet = &sp_free_event_set;
    QString source;
};

template <class F>
void bind(void *lib, F &f, const char *name) {
    void *sym = dlsym(lib, name);
    if (!sym) {
        throw std::runtime_error(std::string("libserialport has no ") + name);
    }
    f = reinterpret_cast<F>(sym);
}

Api load() {
    Api api;
    const QString named = qEnvironmentVariable("LIBSERIALPORT_PATH");
    if (named.isEmpty()) {
        return api;
    }
    QString file = named;
    if (QFileInfo(named).isDir()) {
        const QDir dir(named);
        file = dir.filePath(QStringLiteral("libserialport.so"));
        if (!QFileInfo::exists(file)) {
            file = dir.filePath(QStringLiteral("libserialport.so.0"));
        }
    }
    void *lib = dlopen(file.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        throw std::runtime_error("cannot load " + file.toStdString() + ": " + dlerror());
    }
    bind(lib, api.getPortByName, "sp_get_port_by_name");
    bind(lib, api.freePort, "sp_free_port");
    bind(lib, api.open, "sp_open");
    bind(lib, api.close, "sp_close");
    bind(lib, api.lastErrorCode, "sp_last_error_code");
    bind(lib, api.lastErrorMessage, "sp_last_error_message");
    bind(lib, api.freeErrorMessage, "sp_free_error_message");
    bind(lib, api.newConfig, "sp_new_config");
    bind(lib, api.freeConfig, "sp_free_config");
    bind(lib, api.setBaudrate, "sp_set_config_baudrate");
    bind(lib, api.setBits, "sp_set_config_bits");
    bind(lib, api.setStopbits, "sp_set_config_stopbits");
    bind(lib, api.setParity, "sp_set_config_parity");
    bind(lib, api.setConfig, "sp_set_config");
    bind(lib, api.nonblockingWrite, "sp_nonblocking_write");
    bind(lib, api.nonblockingRead, "sp_nonblocking_read");
    bind(lib, api.inputWaiting, "sp_input_waiting");
    bind(lib, api.newEventSet, "sp_new_event_set");
    bind(lib, api.addPortEvents, "sp_add_port_events");
    bind(lib, api.wait, "sp_wait");
    bind(lib, api.freeEventSet, "sp_free_event_set");
    api.source = file;
    return api;
}

const Api &api() {
    static const Api a = load();
    return a;
}

QString lastError() {
    char *m = api().lastErrorMessage();
    QString text = m ? QString::fromLocal8Bit(m).trimmed() : QStringLiteral("unknown error");
    if (m) {
        api().freeErrorMessage(m);
    }
    return text;
}

// The errors a port gives once its device is gone (an adapter pulled out,
// the other end of a pseudo-terminal closed).
bool deviceGone(int code) { return code == EIO || code == ENXIO || code == ENODEV || code == EBADF; }

// A failed read: the end of the port when its device went away, else the error.
SerialPort::ReadResult readFailure() {
    SerialPort::ReadResult r;
    if (deviceGone(api().lastErrorCode())) {
        r.ended = true;
    } else {
        r.error = lastError();
    }
    return r;
}

void check(sp_return rc, const char *what) {
    if (rc < 0) {
        throw std::runtime_error(std::string(what) + ": " + lastError().toStdString());
    }
}
} // namespace

QString LibSerialPort::librarySource() { return api().source; }

LibSerialPort::LibSerialPort() { (void)api(); }

LibSerialPort::~LibSerialPort() { close(); }

std::optional<SerialPort::OpenFailure> LibSerialPort::open(const QString &name) {
    auto failure = []() {
        const int code = api().lastErrorCode();
        OpenFailure f{code != 0 ? std::optional<int>(code) : std::nullopt, lastError()};
        return f;
    };
    if (api().getPortByName(name.toLocal8Bit().constData(), &_port) != SP_OK) {
        _port = nullptr;
        return failure();
    }
    if (api().open(_port, SP_MODE_READ_WRITE) != SP_OK) {
        auto f = failure();
        api().freePort(_port);
        _port = nullptr;
        return f;
    }
    _open = true;
    return std::nullopt;
}

void LibSerialPort::configure(int baudRate) {
    sp_port_config *config = nullptr;
    check(api().newConfig(&config), "sp_new_config");
    try {
        check(api().setBaudrate(config, baudRate), "sp_set_config_baudrate");
        check(api().setBits(config, 8), "sp_set_config_bits");
        check(api().setStopbits(config, 1), "sp_set_config_stopbits");
        check(api().setParity(config, SP_PARITY_NONE), "sp_set_config_parity");
        check(api().setConfig(_port, config), "sp_set_config");
    } catch (...) {
        api().freeConfig(config);
        throw;
    }
    api().freeConfig(config);
}

qint64 LibSerialPort::writeNonBlocking(const QByteArray &bytes) {
    const sp_return rc = api().nonblockingWrite(_port, bytes.constData(), static_cast<size_t>(bytes.size()));
    check(rc, "sp_nonblocking_write");
    return rc;
}

SerialPort::ReadResult LibSerialPort::read(int timeoutMs) {
    ReadResult r;
    sp_event_set *events = nullptr;
    if (api().newEventSet(&events) != SP_OK) {
        r.error = lastError();
        return r;
    }
    api().addPortEvents(events, _port, SP_EVENT_RX_READY);
    const sp_return waited = api().wait(events, static_cast<unsigned>(timeoutMs));
    api().freeEventSet(events);
    if (waited < 0) {
        return readFailure();
    }
    const sp_return waiting = api().inputWaiting(_port);
    if (waiting < 0) {
        return readFailure();
    }
    if (waiting == 0) {
        return r;
    }
    r.bytes.resize(waiting);
    const sp_return n = api().nonblockingRead(_port, r.bytes.data(), static_cast<size_t>(waiting));
    if (n < 0) {
        return readFailure();
    }
    r.bytes.resize(n);
    return r;
}

void LibSerialPort::close() {
    if (_port) {
        if (_open) {
            api().close(_port);
        }
        api().freePort(_port);
        _port = nullptr;
        _open = false;
    }
}

} // namespace tolvex
