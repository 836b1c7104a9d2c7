// Preloaded into a test run so that a pseudo-terminal passes for a serial
// port: answers the modem-line and serial-info requests a pty refuses.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <linux/serial.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>

int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    static int (*real)(int, unsigned long, ...);
    if (!real)
        real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    int rc = real(fd, request, arg);
    if (rc == 0)
        return 0;
    switch (request) {
    case TIOCMGET: *(int *)arg = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR; return 0;
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC: return 0;
    case TIOCGSERIAL:
        memset(arg, 0, sizeof(struct serial_struct));
        ((struct serial_struct *)arg)->type = PORT_16550A;
        return 0;
    case TIOCSSERIAL: return 0;
    default: return rc;
    }
}
