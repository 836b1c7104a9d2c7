// Key-to-pixels echo latency of an X window (the peer of the painted echo
// bench): a key typed with XTest, timed until the window reports damage.
// Built by echo-figures.sh; Debian ships libXtst and libXdamage without
// headers here, so the few calls are declared below.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <poll.h>

typedef XID Damage;
extern Bool XDamageQueryExtension(Display *, int *, int *);
extern Damage XDamageCreate(Display *, Drawable, int);
extern void XDamageSubtract(Display *, Damage, XID, XID);
extern int XTestFakeKeyEvent(Display *, unsigned int, Bool, unsigned long);

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
static int cmp(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}
// Waits for a damage event; returns its arrival time, or -1 after the bound.
static double wait_damage(Display *d, int base, double bound_ms) {
    const double until = now_ms() + bound_ms;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == base + 0 /* XDamageNotify */)
                return now_ms();
        }
        double left = until - now_ms();
        if (left <= 0)
            return -1;
        struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, (int)left + 1);
    }
}
static void drain(Display *d, int base, Damage dmg, double quiet_ms) {
    while (wait_damage(d, base, quiet_ms) >= 0)
        XDamageSubtract(d, dmg, None, None);
    XDamageSubtract(d, dmg, None, None);
}
static void key(Display *d, KeySym s, int ctrl) {
    KeyCode c = XKeysymToKeycode(d, s), cc = XKeysymToKeycode(d, XK_Control_L);
    if (ctrl) XTestFakeKeyEvent(d, cc, True, 0);
    XTestFakeKeyEvent(d, c, True, 0);
    XTestFakeKeyEvent(d, c, False, 0);
    if (ctrl) XTestFakeKeyEvent(d, cc, False, 0);
    XFlush(d);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: xecho WINDOW-ID KEYS\n");
        return 2;
    }
    Display *d = XOpenDisplay(NULL);
    if (!d) return 1;
    Window w = (Window)strtoul(argv[1], NULL, 0);
    int keys = atoi(argv[2]);
    int base, err;
    if (!XDamageQueryExtension(d, &base, &err)) { fprintf(stderr, "no damage\n"); return 1; }
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    Damage dmg = XDamageCreate(d, w, 3 /* XDamageReportNonEmpty */);
    XSync(d, False);
    drain(d, base, dmg, 300);
    double *ms = calloc(keys, sizeof(double));
    int n = 0;
    for (int k = 0; k < keys; ++k) {
        if (k % 40 == 39) {
            key(d, XK_u, 1); // the line is killed now and then, so the echo never wraps
            drain(d, base, dmg, 100);
        }
        usleep(30000);
        drain(d, base, dmg, 1);
        double t0 = now_ms();
        key(d, XK_x, 0);
        double t1 = wait_damage(d, base, 5000);
        if (t1 < 0) { fprintf(stderr, "no echo\n"); return 1; }
        ms[n++] = t1 - t0;
        drain(d, base, dmg, 5);
    }
    qsort(ms, n, sizeof(double), cmp);
    printf("keys %d median %.3f ms p95 %.3f ms worst %.3f ms\n", n, n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2,
           ms[(int)(0.95 * (n - 1) + 0.5)], ms[n - 1]);
    return 0;
}
