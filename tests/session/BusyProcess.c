/* A process the monitor must find: one thread spins, a second one sleeps (so
 * the thread count is not one and a two-core machine keeps a core for the
 * session), under a name chosen by the test.
 * Usage: BusyProcess <uid> <name as hex>. Drops to the uid when root, then
 * re-executes itself with the name as argv[0] and as its kernel name. */
#define _GNU_SOURCE
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

static void *spin(void *arg) {
    (void)arg;
    for (volatile unsigned long n = 0;; ++n) {}
    return NULL;
}

static void *sleeper(void *arg) {
    (void)arg;
    for (;;) {
        pause();
    }
    return NULL;
}

int main(int argc, char **argv) {
    if (argc == 3) {
        const char *hex = argv[2];
        size_t len = strlen(hex) / 2;
        char *name = calloc(len + 1, 1);
        for (size_t i = 0; i < len; ++i) {
            unsigned v = 0;
            sscanf(hex + 2 * i, "%2x", &v);
            name[i] = (char)v;
        }
        uid_t uid = (uid_t)atoi(argv[1]);
        struct passwd *pw = getpwuid(uid);
        gid_t gid = pw ? pw->pw_gid : (gid_t)uid;
        if (getuid() == 0 && uid != 0 && (setgroups(0, NULL) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
            perror("setuid");
            return 2;
        }
        char *args[] = {name, "--spin", NULL};
        execv("/proc/self/exe", args);
        perror("execv");
        return 2;
    }
    prctl(PR_SET_NAME, argv[0], 0, 0, 0);
    pthread_t t;
    pthread_create(&t, NULL, sleeper, NULL);
    spin(NULL);
    return 0;
}
