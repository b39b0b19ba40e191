/* The fault seam: see fault_seam.h. Each wrapper finds the next definition of its call with
 * dlsym(RTLD_NEXT) and passes the call on unless it is the one chosen to fail. */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include "fault_seam.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* Indexes both kNames and g.calls, so the two must list the calls in the same order; one slot per
   kind groups variants such as open, openat and creat under C_OPEN. */
enum { C_OPEN, C_WRITE, C_PWRITE, C_WRITEV, C_FTRUNCATE, C_FSYNC, C_RENAME, C_LINK, C_UNLINK, C_FALLOCATE, C_CLOSE,
       C_READ, C_PREAD, C_COUNT };
static const char *const kNames[C_COUNT] = {"open", "write", "pwrite", "writev", "ftruncate", "fsync", "rename",
                                            "link", "unlink", "fallocate", "close", "read", "pread"};

/* Holds the shared fault settings. armed gates every wrapper, calls marks which kinds are watched,
   paths holds the match list, and seen and faults count matching calls and injected faults across
   threads. configure writes the plain fields only while armed is 0. */
static struct {
    atomic_int armed;
    int calls[C_COUNT];
    char paths[4096];
    long nth, times, shortBytes;
    int error;
    int kill; /* the Nth call is carried out, then the process is killed */
    atomic_int paused;
    int logFd;
    atomic_long seen, faults;
} g = {.logFd = -1};

/* Serializes log lines so that lines from different threads do not interleave. */
static pthread_mutex_t g_logLock = PTHREAD_MUTEX_INITIALIZER;

/* Declares a static pointer real_<name> and fills it once with the next definition of name after
   this library, so each wrapper reaches the function it hides instead of calling itself. */
#define REAL(name, type)                                                                                            \
    typedef __typeof__(type) name##_fn;                                                                             \
    static name##_fn real_##name;                                                                                   \
    if (!real_##name)                                                                                               \
        real_##name = (name##_fn)dlsym(RTLD_NEXT, #name);

/* Writes the log through the real write, so log lines are neither counted nor faulted and do not
   re-enter decide. */
static ssize_t rawWrite(int fd, const void *p, size_t n)
{
    REAL(write, ssize_t (*)(int, const void *, size_t));
    return real_write(fd, p, n);
}

/* Replaces the whole configuration and resets the counters. armed is cleared first so wrappers see
   no half-written settings, and it is set again last, only when the path list is non-empty. */
static void configure(const char *calls, const char *paths, long nth, long times, int error, long shortBytes,
                      int killAfter)
{
    atomic_store(&g.armed, 0);
    memset(g.calls, 0, sizeof g.calls);
    /* No call names means every kind except read and pread, so reads stay untouched unless asked
       for by name or by "all". */
    if (!calls || !*calls) {
        for (int i = 0; i < C_COUNT; ++i)
            g.calls[i] = i != C_READ && i != C_PREAD;
    } else {
        char buf[512];
        snprintf(buf, sizeof buf, "%s", calls);
        /* Names are separated by commas or spaces, e.g. "write,fsync"; unknown names are ignored,
           and a list longer than the buffer is cut. */
        for (char *save = NULL, *t = strtok_r(buf, ", ", &save); t; t = strtok_r(NULL, ", ", &save))
            for (int i = 0; i < C_COUNT; ++i)
                if (!strcmp(t, "all") || !strcmp(t, kNames[i]))
                    g.calls[i] = 1;
    }
    /* A null path list is stored as empty, which leaves the seam disarmed. */
    snprintf(g.paths, sizeof g.paths, "%s", paths ? paths : "");
    g.nth = nth;
    g.times = times;
    /* An error of 0 means EIO. */
    g.error = error ? error : EIO;
    g.shortBytes = shortBytes;
    g.kill = killAfter;
    atomic_store(&g.paused, 0);
    atomic_store(&g.seen, 0);
    atomic_store(&g.faults, 0);
    atomic_store(&g.armed, g.paths[0] != 0);
}

void fault_seam_arm(const char *calls, const char *paths, long nth, long times, int error, long shortBytes)
{
    configure(calls, paths, nth, times, error, shortBytes, 0);
}

/* In kill mode the nth matching call runs and then the process dies; times and shortBytes play no
   part. */
void fault_seam_arm_kill(const char *calls, const char *paths, long nth)
{
    configure(calls, paths, nth, 1, EIO, -1, 1);
}

void fault_seam_disarm(void) { atomic_store(&g.armed, 0); }

/* While paused, matching calls pass and are not counted; the settings and counters stay as they
   are. */
void fault_seam_pause(int paused) { atomic_store(&g.paused, paused != 0); }

/* Opens the log with the real open and close so the log file itself is never counted; a null path
   just closes any open log. */
void fault_seam_log(const char *path)
{
    REAL(open, int (*)(const char *, int, ...));
    REAL(close, int (*)(int));
    if (g.logFd >= 0)
        real_close(g.logFd);
    g.logFd = path ? real_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
}
/* seen counts every watched call on a matching path, faulted or not; faults counts those failed,
   cut short or chosen for the kill. */
long fault_seam_calls(void) { return atomic_load(&g.seen); }
long fault_seam_faults(void) { return atomic_load(&g.faults); }

/* Maps an errno name to its value. An empty name gives EIO and anything else is read as a number;
   text that is not a number becomes 0, which configure then turns into EIO. */
static int errorByName(const char *s)
{
    static const struct { const char *name; int value; } names[] = {
        {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},   {"EMFILE", EMFILE},
        {"EACCES", EACCES}, {"EPERM", EPERM},   {"EROFS", EROFS},   {"EINTR", EINTR},   {"ENOMEM", ENOMEM}};
    if (!s || !*s)
        return EIO;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (!strcmp(s, names[i].name))
            return names[i].value;
    return atoi(s);
}

static long envLong(const char *name, long def)
{
    const char *s = getenv(name);
    return s && *s ? strtol(s, NULL, 10) : def;
}

/* Runs when the library is loaded: with FAULT_PATH set, the FAULT_* variables arm the seam.
   FAULT_NTH defaults to 0 and FAULT_SHORT to -1, which inject nothing and never shorten a write. */
__attribute__((constructor)) static void fromEnvironment(void)
{
    const char *paths = getenv("FAULT_PATH");
    if (!paths || !*paths)
        return;
    const char *log = getenv("FAULT_LOG");
    if (log && *log)
        fault_seam_log(log);
    configure(getenv("FAULT_CALLS"), paths, envLong("FAULT_NTH", 0), envLong("FAULT_TIMES", 1),
              errorByName(getenv("FAULT_ERRNO")), envLong("FAULT_SHORT", -1), envLong("FAULT_KILL", 0) != 0);
    /* The variables are removed so that child processes started with this environment do not arm
       themselves from the same settings. */
    static const char *const vars[] = {"FAULT_PATH", "FAULT_CALLS", "FAULT_NTH", "FAULT_TIMES",
                                       "FAULT_ERRNO", "FAULT_SHORT", "FAULT_LOG", "FAULT_KILL"};
    for (size_t i = 0; i < sizeof vars / sizeof vars[0]; ++i)
        unsetenv(vars[i]);
}

/* g.paths is a colon-separated list: an entry starting with '=' must equal the whole path, and any
   other entry must occur within it. With "=/tmp/a.avi:.part", "/tmp/a.avi" and "/x/y.part.1" match
   but "/tmp/a.avi.bak" does not. */
static int pathMatches(const char *path)
{
    if (!path || !*path)
        return 0;
    const char *p = g.paths;
    while (*p) {
        const char *end = strchr(p, ':');
        const size_t n = end ? (size_t)(end - p) : strlen(p);
        /* Empty entries, as in "a::b", are skipped. */
        if (n > 0) {
            if (*p == '=') {
                if (strlen(path) == n - 1 && !strncmp(path, p + 1, n - 1))
                    return 1;
            } else {
                char entry[PATH_MAX];
                /* An entry too long for the buffer never matches. */
                if (n < sizeof entry) {
                    memcpy(entry, p, n);
                    entry[n] = 0;
                    if (strstr(path, entry))
                        return 1;
                }
            }
        }
        p += n + (end ? 1 : 0);
    }
    return 0;
}

/* Names the file behind fd from its /proc/self/fd link, which readlink does not terminate; when
   the link cannot be read the result is empty and so matches nothing. */
static void pathOfFd(int fd, char *out, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, size - 1);
    out[n > 0 ? n : 0] = 0;
}

/* Makes path absolute by prefixing the working directory or dirfd's path, without normalizing it:
   "./x" in /tmp becomes "/tmp/./x", and '=' entries must spell it the same way. */
static void absolutePath(int dirfd, const char *path, char *out, size_t size)
{
    if (!path) {
        out[0] = 0;
    } else if (path[0] == '/') {
        snprintf(out, size, "%s", path);
    } else {
        char dir[PATH_MAX];
        if (dirfd == AT_FDCWD) {
            if (!getcwd(dir, sizeof dir))
                dir[0] = 0;
        } else {
            pathOfFd(dirfd, dir, sizeof dir);
        }
        snprintf(out, size, "%s/%s", dir, path);
    }
}

enum { PASS = 0, FAIL = 1, SHORT = 2 };

/* Set by decide() for the call after which the process is killed. */
static _Thread_local int t_killAfter;

/* Runs after the real call, so the kill comes only once the call's effect has happened;
   t_killAfter is per thread, so only the thread that made the chosen call kills. */
static void killIfDue(void)
{
    if (t_killAfter)
        kill(getpid(), SIGKILL);
}

/* The real call's result, after which the process is killed when that call was the chosen one. */
#define AFTER(expr)                                                                                                 \
    ({                                                                                                              \
        __typeof__(expr) result_ = (expr);                                                                          \
        killIfDue();                                                                                                \
        result_;                                                                                                    \
    })

/* Counts a matching call and says what it does: PASS, FAIL (errno is to be g.error) or SHORT. */
static int decide(int call, const char *path, const char *path2)
{
    /* Calls of unwatched kinds, or on paths outside the list, are neither counted nor logged. */
    if (!atomic_load(&g.armed) || atomic_load(&g.paused) || !g.calls[call]
        || !(pathMatches(path) || pathMatches(path2)))
        return PASS;
    /* n numbers the matching calls from 1, across all threads. */
    const long n = atomic_fetch_add(&g.seen, 1) + 1;
    int what = PASS;
    /* In kill mode only call nth is marked, so an nth of 0 never kills. */
    if (g.kill) {
        if (n == g.nth) {
            t_killAfter = 1;
            atomic_fetch_add(&g.faults, 1);
        }
    } else if (g.nth > 0 && n >= g.nth && (g.times == 0 || n < g.nth + g.times)) {
        const int writes = call == C_WRITE || call == C_PWRITE || call == C_WRITEV;
        /* Only the first faulted call can be short, and only for write, pwrite and writev; later
           calls in the window fail outright. */
        what = n == g.nth && g.shortBytes >= 0 && writes ? SHORT : FAIL;
        atomic_fetch_add(&g.faults, 1);
    }
    /* Each log line holds n, the call, its paths and the outcome: FAULT with the errno, SHORT with
       the byte count, or KILL. */
    if (g.logFd >= 0) {
        char line[2 * PATH_MAX + 64];
        int len = snprintf(line, sizeof line, "%ld %s %s%s%s", n, kNames[call], path ? path : "",
                           path2 ? " " : "", path2 ? path2 : "");
        if (what == FAIL)
            len += snprintf(line + len, sizeof line - (size_t)len, " FAULT %d", g.error);
        else if (what == SHORT)
            len += snprintf(line + len, sizeof line - (size_t)len, " SHORT %ld", g.shortBytes);
        else if (t_killAfter)
            len += snprintf(line + len, sizeof line - (size_t)len, " KILL");
        /* snprintf returns the length it would have written, so the length is clamped to leave
           room for the newline. */
        if (len > (int)sizeof line - 2)
            len = (int)sizeof line - 2;
        line[len++] = '\n';
        pthread_mutex_lock(&g_logLock);
        (void)rawWrite(g.logFd, line, (size_t)len);
        pthread_mutex_unlock(&g_logLock);
    }
    return what;
}

/* Skips the log's own descriptor and checks armed before the readlink, so unwatched calls cost no
   path lookup. */
static int decideFd(int call, int fd)
{
    if (!atomic_load(&g.armed) || !g.calls[call] || fd == g.logFd)
        return PASS;
    char path[PATH_MAX];
    pathOfFd(fd, path, sizeof path);
    return decide(call, path, NULL);
}

/* Resolves the path against dirfd before matching, so relative names are matched by their absolute
   form. */
static int decidePath(int call, int dirfd, const char *path)
{
    if (!atomic_load(&g.armed) || !g.calls[call])
        return PASS;
    char full[PATH_MAX];
    absolutePath(dirfd, path, full, sizeof full);
    return decide(call, full, NULL);
}

/* A two-path call matches when either path does, and both paths are logged. */
static int decidePaths(int call, int dirfd1, const char *path1, int dirfd2, const char *path2)
{
    if (!atomic_load(&g.armed) || !g.calls[call])
        return PASS;
    char a[PATH_MAX], b[PATH_MAX];
    absolutePath(dirfd1, path1, a, sizeof a);
    absolutePath(dirfd2, path2, b, sizeof b);
    return decide(call, a, b);
}

/* The size a short write passes on: at most one byte less than asked. */
static size_t shortSize(size_t asked)
{
    /* Asking for 100 bytes passes 40 with shortBytes 40 and 99 with shortBytes 500, and asking for
       0 passes 0. It is only called when shortBytes is non-negative, so the cast keeps its value. */
    const size_t s = (size_t)g.shortBytes;
    return asked == 0 ? 0 : (s < asked ? s : asked - 1);
}

/* Sets errno to the configured error and returns ret from the enclosing wrapper without making the
   real call. */
#define FAILED(ret)                                                                                                 \
    do {                                                                                                            \
        errno = g.error;                                                                                            \
        return ret;                                                                                                 \
    } while (0)

/* ---- open ---- */

static mode_t modeOf(int flags, va_list ap)
{
    /* A mode argument is present only for O_CREAT or O_TMPFILE; O_TMPFILE includes other flag
       bits, so all of them must be set for it to count. */
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

/* Defines a wrapper for a variadic open call: the mode is read before deciding and always passed
   on, and the real call ignores it when no file is created. */
#define OPEN_WRAPPER(name)                                                                                          \
    int name(const char *path, int flags, ...)                                                                      \
    {                                                                                                               \
        va_list ap;                                                                                                 \
        va_start(ap, flags);                                                                                        \
        const mode_t mode = modeOf(flags, ap);                                                                      \
        va_end(ap);                                                                                                 \
        REAL(name, int (*)(const char *, int, ...));                                                                \
        if (decidePath(C_OPEN, AT_FDCWD, path) != PASS)                                                             \
            FAILED(-1);                                                                                             \
        return AFTER(real_##name(path, flags, mode));                                                               \
    }
OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)

#define OPENAT_WRAPPER(name)                                                                                        \
    int name(int dirfd, const char *path, int flags, ...)                                                           \
    {                                                                                                               \
        va_list ap;                                                                                                 \
        va_start(ap, flags);                                                                                        \
        const mode_t mode = modeOf(flags, ap);                                                                      \
        va_end(ap);                                                                                                 \
        REAL(name, int (*)(int, const char *, int, ...));                                                           \
        if (decidePath(C_OPEN, dirfd, path) != PASS)                                                                \
            FAILED(-1);                                                                                             \
        return AFTER(real_##name(dirfd, path, flags, mode));                                                        \
    }
OPENAT_WRAPPER(openat)
OPENAT_WRAPPER(openat64)

int __open_2(const char *path, int flags)
{
    /* Fortified builds call these two-argument entry points in place of open and openat, so they
       need wrappers of their own. */
    REAL(__open_2, int (*)(const char *, int));
    if (decidePath(C_OPEN, AT_FDCWD, path) != PASS)
        FAILED(-1);
    return AFTER(real___open_2(path, flags));
}

int __open64_2(const char *path, int flags)
{
    REAL(__open64_2, int (*)(const char *, int));
    if (decidePath(C_OPEN, AT_FDCWD, path) != PASS)
        FAILED(-1);
    return AFTER(real___open64_2(path, flags));
}

int __openat_2(int dirfd, const char *path, int flags)
{
    REAL(__openat_2, int (*)(int, const char *, int));
    if (decidePath(C_OPEN, dirfd, path) != PASS)
        FAILED(-1);
    return AFTER(real___openat_2(dirfd, path, flags));
}

int __openat64_2(int dirfd, const char *path, int flags)
{
    REAL(__openat64_2, int (*)(int, const char *, int));
    if (decidePath(C_OPEN, dirfd, path) != PASS)
        FAILED(-1);
    return AFTER(real___openat64_2(dirfd, path, flags));
}

int creat(const char *path, mode_t mode)
{
    REAL(creat, int (*)(const char *, mode_t));
    if (decidePath(C_OPEN, AT_FDCWD, path) != PASS)
        FAILED(-1);
    return AFTER(real_creat(path, mode));
}

int creat64(const char *path, mode_t mode)
{
    REAL(creat64, int (*)(const char *, mode_t));
    if (decidePath(C_OPEN, AT_FDCWD, path) != PASS)
        FAILED(-1);
    return AFTER(real_creat64(path, mode));
}

/* ---- writes ---- */

ssize_t write(int fd, const void *buf, size_t count)
{
    /* Decides from the descriptor's path: FAIL skips the real write, and SHORT passes on a cut
       length. */
    REAL(write, ssize_t (*)(int, const void *, size_t));
    switch (decideFd(C_WRITE, fd)) {
    case FAIL: FAILED(-1);
    case SHORT: return AFTER(real_write(fd, buf, shortSize(count)));
    }
    return AFTER(real_write(fd, buf, count));
}

#define PWRITE_WRAPPER(name, off)                                                                                   \
    ssize_t name(int fd, const void *buf, size_t count, off offset)                                                 \
    {                                                                                                               \
        REAL(name, ssize_t (*)(int, const void *, size_t, off));                                                    \
        switch (decideFd(C_PWRITE, fd)) {                                                                           \
        case FAIL: FAILED(-1);                                                                                      \
        case SHORT: return AFTER(real_##name(fd, buf, shortSize(count), offset));                                   \
        }                                                                                                           \
        return AFTER(real_##name(fd, buf, count, offset));                                                          \
    }
PWRITE_WRAPPER(pwrite, off_t)
PWRITE_WRAPPER(pwrite64, off64_t)

/* A short vector write passes on only the first vector, cut. */
ssize_t writev(int fd, const struct iovec *iov, int iovcnt)
{
    REAL(writev, ssize_t (*)(int, const struct iovec *, int));
    switch (decideFd(C_WRITEV, fd)) {
    case FAIL: FAILED(-1);
    /* With no vectors, SHORT falls through to the full call. */
    case SHORT:
        if (iovcnt > 0) {
            struct iovec first = iov[0];
            /* The extra byte for further vectors lets the whole first vector be written while the
               total stays below what was asked. With a first vector of 10 bytes out of two and
               shortBytes 20, shortSize(11) gives 10; a single 10-byte vector gives 9. */
            first.iov_len = shortSize(first.iov_len + (iovcnt > 1 ? 1 : 0));
            if (first.iov_len > iov[0].iov_len)
                first.iov_len = iov[0].iov_len;
            return AFTER(real_writev(fd, &first, 1));
        }
    }
    return AFTER(real_writev(fd, iov, iovcnt));
}

/* Vector writes at an offset have no short mode: SHORT fails just like FAIL. */
#define PWRITEV_WRAPPER(name, off)                                                                                  \
    ssize_t name(int fd, const struct iovec *iov, int iovcnt, off offset)                                           \
    {                                                                                                               \
        REAL(name, ssize_t (*)(int, const struct iovec *, int, off));                                               \
        if (decideFd(C_WRITEV, fd) != PASS)                                                                         \
            FAILED(-1);                                                                                             \
        return AFTER(real_##name(fd, iov, iovcnt, offset));                                                         \
    }
PWRITEV_WRAPPER(pwritev, off_t)
PWRITEV_WRAPPER(pwritev64, off64_t)

/* ---- the rest ---- */

#define FD_OFF_WRAPPER(name, call, off)                                                                             \
    int name(int fd, off length)                                                                                    \
    {                                                                                                               \
        REAL(name, int (*)(int, off));                                                                              \
        if (decideFd(call, fd) != PASS)                                                                             \
            FAILED(-1);                                                                                             \
        return AFTER(real_##name(fd, length));                                                                      \
    }
FD_OFF_WRAPPER(ftruncate, C_FTRUNCATE, off_t)
FD_OFF_WRAPPER(ftruncate64, C_FTRUNCATE, off64_t)

#define FD_WRAPPER(name, call)                                                                                      \
    int name(int fd)                                                                                                \
    {                                                                                                               \
        REAL(name, int (*)(int));                                                                                   \
        if (decideFd(call, fd) != PASS)                                                                             \
            FAILED(-1);                                                                                             \
        return AFTER(real_##name(fd));                                                                              \
    }
FD_WRAPPER(fsync, C_FSYNC)
FD_WRAPPER(fdatasync, C_FSYNC)

/* A failed close still releases the descriptor, as the kernel's does. */
int close(int fd)
{
    REAL(close, int (*)(int));
    /* The path is looked up before the real close, while the descriptor still names the file. */
    const int what = decideFd(C_CLOSE, fd);
    const int r = AFTER(real_close(fd));
    if (what != PASS)
        FAILED(-1);
    return r;
}

/* posix_fallocate reports errors as its return value rather than through errno, so a fault returns
   the error number directly. */
#define FALLOCATE_WRAPPER(name, off)                                                                                \
    int name(int fd, off offset, off len)                                                                           \
    {                                                                                                               \
        REAL(name, int (*)(int, off, off));                                                                         \
        if (decideFd(C_FALLOCATE, fd) != PASS)                                                                      \
            return g.error;                                                                                         \
        return AFTER(real_##name(fd, offset, len));                                                                 \
    }
FALLOCATE_WRAPPER(posix_fallocate, off_t)
FALLOCATE_WRAPPER(posix_fallocate64, off64_t)

#define LINUX_FALLOCATE_WRAPPER(name, off)                                                                          \
    int name(int fd, int mode, off offset, off len)                                                                 \
    {                                                                                                               \
        REAL(name, int (*)(int, int, off, off));                                                                    \
        if (decideFd(C_FALLOCATE, fd) != PASS)                                                                      \
            FAILED(-1);                                                                                             \
        return AFTER(real_##name(fd, mode, offset, len));                                                           \
    }
LINUX_FALLOCATE_WRAPPER(fallocate, off_t)
LINUX_FALLOCATE_WRAPPER(fallocate64, off64_t)

int rename(const char *from, const char *to)
{
    REAL(rename, int (*)(const char *, const char *));
    if (decidePaths(C_RENAME, AT_FDCWD, from, AT_FDCWD, to) != PASS)
        FAILED(-1);
    return AFTER(real_rename(from, to));
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    REAL(renameat, int (*)(int, const char *, int, const char *));
    if (decidePaths(C_RENAME, fromDir, from, toDir, to) != PASS)
        FAILED(-1);
    return AFTER(real_renameat(fromDir, from, toDir, to));
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    REAL(renameat2, int (*)(int, const char *, int, const char *, unsigned int));
    if (decidePaths(C_RENAME, fromDir, from, toDir, to) != PASS)
        FAILED(-1);
    return AFTER(real_renameat2(fromDir, from, toDir, to, flags));
}

int link(const char *from, const char *to)
{
    REAL(link, int (*)(const char *, const char *));
    if (decidePaths(C_LINK, AT_FDCWD, from, AT_FDCWD, to) != PASS)
        FAILED(-1);
    return AFTER(real_link(from, to));
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    REAL(linkat, int (*)(int, const char *, int, const char *, int));
    if (decidePaths(C_LINK, fromDir, from, toDir, to) != PASS)
        FAILED(-1);
    return AFTER(real_linkat(fromDir, from, toDir, to, flags));
}

int unlink(const char *path)
{
    REAL(unlink, int (*)(const char *));
    if (decidePath(C_UNLINK, AT_FDCWD, path) != PASS)
        FAILED(-1);
    return AFTER(real_unlink(path));
}

int unlinkat(int dirfd, const char *path, int flags)
{
    REAL(unlinkat, int (*)(int, const char *, int));
    if (decidePath(C_UNLINK, dirfd, path) != PASS)
        FAILED(-1);
    return AFTER(real_unlinkat(dirfd, path, flags));
}

/* ---- reads ---- */

ssize_t read(int fd, void *buf, size_t count)
{
    REAL(read, ssize_t (*)(int, void *, size_t));
    if (decideFd(C_READ, fd) != PASS)
        FAILED(-1);
    return AFTER(real_read(fd, buf, count));
}

/* The fortified read entry point, counted together with read. */
ssize_t __read_chk(int fd, void *buf, size_t count, size_t size)
{
    REAL(__read_chk, ssize_t (*)(int, void *, size_t, size_t));
    if (decideFd(C_READ, fd) != PASS)
        FAILED(-1);
    return AFTER(real___read_chk(fd, buf, count, size));
}

/* pread and pread64 are watched under C_PREAD, which the default call set leaves out. */
#define PREAD_WRAPPER(name, off)                                                                                    \
    ssize_t name(int fd, void *buf, size_t count, off offset)                                                       \
    {                                                                                                               \
        REAL(name, ssize_t (*)(int, void *, size_t, off));                                                          \
        if (decideFd(C_PREAD, fd) != PASS)                                                                          \
            FAILED(-1);                                                                                             \
        return AFTER(real_##name(fd, buf, count, offset));                                                          \
    }
PREAD_WRAPPER(pread, off_t)
PREAD_WRAPPER(pread64, off64_t)
