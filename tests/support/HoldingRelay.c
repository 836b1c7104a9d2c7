/* A TCP relay on 127.0.0.1, run as its own process, that can hold what a
 * server sends: a slow or silent server without touching the server.
 * Usage: HoldingRelay <target port>. Prints the port it listens on, then
 * takes commands on stdin, one a line, each answered with "ok":
 *   hold <ms>  every chunk from the server waits <ms> before it goes on
 *   mute       nothing from the server goes on until "pass"
 *   pass       chunks go on at once again (held ones at their time)
 *   let <n>    while muted: the next <n> bytes go on at once ("ok" once sent)
 * One client at a time; the client's bytes always go straight through. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

struct Chunk {
    long long due; /* ms of the monotonic clock */
    size_t size;
    char *bytes;
    struct Chunk *next;
};

static struct Chunk *head, *tail;
static long long holdMs;
static int muted;
static long long letLeft;

static long long nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static void dropQueue(void) {
    while (head) {
        struct Chunk *c = head;
        head = c->next;
        free(c->bytes);
        free(c);
    }
    tail = NULL;
}

static int writeAll(int fd, const char *p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return -1;
        }
        p += w;
        n -= (size_t)w;
    }
    return 0;
}

static int connectTarget(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, (struct sockaddr *)&a, sizeof a) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

/* Applies one command line; 0 on an unknown one, 2 when answered later. */
static int command(const char *line) {
    long long ms = 0;
    if (sscanf(line, "let %lld", &letLeft) == 1) {
        return letLeft > 0 ? 2 : 1;
    }
    if (sscanf(line, "hold %lld", &ms) == 1) {
        holdMs = ms;
    } else if (strncmp(line, "mute", 4) == 0) {
        muted = 1;
    } else if (strncmp(line, "pass", 4) == 0) {
        muted = 0;
    } else {
        return 0;
    }
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <target port>\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const int target = atoi(argv[1]);
    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (lfd < 0 || bind(lfd, (struct sockaddr *)&a, sizeof a) != 0 || listen(lfd, 4) != 0 ||
        getsockname(lfd, (struct sockaddr *)&a, &len) != 0) {
        perror("listen");
        return 1;
    }
    printf("%d\n", ntohs(a.sin_port));
    fflush(stdout);

    int client = -1, server = -1;
    char line[256];
    size_t lineLen = 0;
    char buf[65536];
    for (;;) {
        struct pollfd p[3];
        int n = 0;
        p[n++] = (struct pollfd){0, POLLIN, 0};
        p[n++] = (struct pollfd){client < 0 ? lfd : client, POLLIN, 0};
        const int serverAt = n;
        if (server >= 0 && (!muted || letLeft > 0)) {
            p[n++] = (struct pollfd){server, POLLIN, 0};
        }
        int wait = -1;
        if (head && !muted) {
            const long long left = head->due - nowMs();
            wait = left < 0 ? 0 : (int)left;
        }
        if (poll(p, (nfds_t)n, wait) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 1;
        }
        if (p[0].revents) {
            ssize_t r = read(0, line + lineLen, sizeof line - 1 - lineLen);
            if (r <= 0) {
                return 0; /* the test is gone */
            }
            lineLen += (size_t)r;
            line[lineLen] = 0;
            char *nl;
            while ((nl = strchr(line, '\n')) != NULL) {
                *nl = 0;
                const int done = command(line);
                if (done != 2) {
                    printf(done ? "ok\n" : "unknown\n");
                    fflush(stdout);
                }
                lineLen -= (size_t)(nl + 1 - line);
                memmove(line, nl + 1, lineLen + 1);
            }
            if (lineLen == sizeof line - 1) {
                lineLen = 0;
            }
        }
        if (client < 0 && (p[1].revents & POLLIN)) {
            client = accept(lfd, NULL, NULL);
            if (client >= 0) {
                int one = 1;
                setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                server = connectTarget(target);
                if (server < 0) {
                    close(client);
                    client = -1;
                }
            }
            continue;
        }
        int broken = 0;
        if (client >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t r = read(client, buf, sizeof buf);
            broken = r <= 0 || writeAll(server, buf, (size_t)r) != 0;
        }
        if (!broken && server >= 0 && muted && letLeft > 0 && serverAt < n &&
            (p[serverAt].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t r = read(server, buf, letLeft < (long long)sizeof buf ? (size_t)letLeft : sizeof buf);
            broken = r <= 0 || writeAll(client, buf, (size_t)r) != 0;
            letLeft -= r > 0 ? r : 0;
            if (!broken && letLeft == 0) {
                printf("ok\n");
                fflush(stdout);
            }
        }
        /* Muted: the server's bytes stay in the kernel, so the server is held too. */
        if (!broken && server >= 0 && !muted && serverAt < n && (p[serverAt].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t r = read(server, buf, sizeof buf);
            if (r <= 0) {
                broken = 1;
            } else {
                struct Chunk *c = calloc(1, sizeof *c);
                c->bytes = malloc((size_t)r);
                memcpy(c->bytes, buf, (size_t)r);
                c->size = (size_t)r;
                c->due = nowMs() + holdMs;
                if (tail) {
                    tail->next = c;
                } else {
                    head = c;
                }
                tail = c;
            }
        }
        while (!broken && !muted && head && head->due <= nowMs()) {
            struct Chunk *c = head;
            broken = writeAll(client, c->bytes, c->size) != 0;
            head = c->next;
            if (!head) {
                tail = NULL;
            }
            free(c->bytes);
            free(c);
        }
        if (broken) {
            close(client);
            close(server);
            client = server = -1;
            dropQueue();
        }
    }
}
