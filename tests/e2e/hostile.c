/* What the world does to the host programs at one exact moment, loaded
 * with LD_PRELOAD by run_host.py (which builds it): the product has no
 * hook of its own. Each behaviour is asked for by an environment variable
 * and happens once.
 *
 *   HOSTILE_RAISE=CALL[#N]:SIGNAL
 *                               raise SIGNAL (a number) right after the
 *                               first (or N-th) real fsync or pwrite (CALL)
 *                               returns
 *   HOSTILE_PREAD_FAIL=NAME:OFFSET
 *                               every pread of the file whose name is NAME
 *                               that would read byte OFFSET fails with EIO
 *   HOSTILE_IGNORE=SIGNAL       SIGNAL ignored from the start, as nohup
 *                               leaves SIGHUP
 *   HOSTILE_BLOCK=SIGNAL        SIGNAL blocked from the start, as a parent
 *                               that blocked it leaves it to its children
 *   HOSTILE_HANDLE=SIGNAL       SIGNAL handled from the start, as a
 *                               profiler or a sanitizer's runtime in the
 *                               process handles its own: the handler says
 *                               "hostile: signal N handled" on standard error
 *   HOSTILE_FSIZE=BYTES         the file-size limit (ulimit -f) from the start
 *   HOSTILE_FLOCK_FAIL=ERRNO    every flock fails with ERRNO (a number), as
 *                               on a file system that keeps no locks
 *   HOSTILE_STAT_SWAP=NAME:KIND after the first real fstatat of an entry
 *                               named NAME, that entry becomes a FIFO (KIND
 *                               "fifo") or a folder ("dir")
 *   HOSTILE_STAT_RELINK=NAME:TARGET
 *                               after the first real fstatat of an entry
 *                               named NAME (the directory search looking at
 *                               it), that entry becomes a symbolic link to
 *                               TARGET
 *   HOSTILE_EINTR=CALL          the first read of standard input (CALL
 *                               "read"), write to standard output
 *                               ("write") or poll ("poll") fails with
 *                               EINTR, as when a handled signal cuts it
 *                               short, having done nothing
 *   HOSTILE_STDOUT_ZERO=1       every write to standard output returns 0,
 *                               as a device that takes nothing
 *   HOSTILE_PWRITE_ZERO=1       the first pwrite returns 0, writing nothing
 *   HOSTILE_CLOSE_FAIL=1        the first close of a descriptor that a
 *                               pwrite wrote closes it and then fails with
 *                               EIO, as a network file system may
 *   HOSTILE_FCHMOD_RELINK=ENTRY:AWAY
 *                               after the first real fchmod, ENTRY is
 *                               renamed AWAY (same folder) and a symbolic
 *                               link to AWAY takes its place
 *   HOSTILE_FCHMOD_LINK=ENTRY:OTHER
 *                               after the first real fchmod, OTHER is
 *                               removed and made a hard link to ENTRY
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

static void *next(const char *name) { return dlsym(RTLD_NEXT, name); }

static void handled(int number) {
  char text[40];
  const int n = snprintf(text, sizeof text, "hostile: signal %d handled\n", number);
  if (syscall(SYS_write, 2, text, (size_t)n) != n) _exit(99);
}

__attribute__((constructor)) static void from_start(void) {
  const char *which = getenv("HOSTILE_IGNORE");
  if (which != NULL) signal(atoi(which), SIG_IGN);
  const char *blocked = getenv("HOSTILE_BLOCK");
  if (blocked != NULL) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, atoi(blocked));
    sigprocmask(SIG_BLOCK, &set, NULL);
  }
  const char *handle = getenv("HOSTILE_HANDLE");
  if (handle != NULL) signal(atoi(handle), handled);
  const char *limit = getenv("HOSTILE_FSIZE");
  if (limit != NULL) {
    const struct rlimit size = {(rlim_t)atoll(limit), (rlim_t)atoll(limit)};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) {
      perror("hostile: setrlimit");
      _exit(99);
    }
  }
}

static void raise_after(const char *call) {
  static int done = 0, seen = 0;
  const char *want = getenv("HOSTILE_RAISE");
  if (done || want == NULL) return;
  const size_t n = strlen(call);
  if (strncmp(want, call, n) != 0) return;
  char *rest = (char *)want + n;
  const long nth = *rest == '#' ? strtol(rest + 1, &rest, 10) : 1;
  if (*rest != ':' || ++seen < nth) return;
  done = 1;
  /* The system call itself: glibc's raise refuses the signals it keeps
     for itself (32 and 33). */
  syscall(SYS_tgkill, getpid(), (pid_t)syscall(SYS_gettid), atoi(rest + 1));
}

int fsync(int fd) {
  int (*real)(int) = next("fsync");
  const int result = real(fd);
  const int saved = errno;
  raise_after("fsync");
  errno = saved;
  return result;
}

/* HOSTILE_EINTR: whether this call is the one to cut short. */
static int cut_short(const char *call) {
  static int done = 0;
  const char *want = getenv("HOSTILE_EINTR");
  if (done || want == NULL || strcmp(want, call) != 0) return 0;
  done = 1;
  errno = EINTR;
  return 1;
}

ssize_t read(int fd, void *buffer, size_t count) {
  if (fd == 0 && cut_short("read")) return -1;
  ssize_t (*real)(int, void *, size_t) = next("read");
  return real(fd, buffer, count);
}

ssize_t write(int fd, const void *buffer, size_t count) {
  if (fd == 1 && getenv("HOSTILE_STDOUT_ZERO") != NULL) return 0;
  if (fd == 1 && cut_short("write")) return -1;
  ssize_t (*real)(int, const void *, size_t) = next("write");
  return real(fd, buffer, count);
}

int poll(struct pollfd *fds, nfds_t n, int timeout) {
  if (cut_short("poll")) return -1;
  int (*real)(struct pollfd *, nfds_t, int) = next("poll");
  return real(fds, n, timeout);
}

static int written_fd = -1; /* the descriptor the last pwrite wrote */

int close(int fd) {
  static int done = 0;
  int (*real)(int) = next("close");
  const int result = real(fd);
  if (!done && result == 0 && fd == written_fd && getenv("HOSTILE_CLOSE_FAIL") != NULL) {
    done = 1;
    errno = EIO;
    return -1;
  }
  return result;
}

static ssize_t write_at(const char *symbol, int fd, const void *buffer, size_t count,
                        off_t offset) {
  static int zeroed = 0;
  if (!zeroed && getenv("HOSTILE_PWRITE_ZERO") != NULL) {
    zeroed = 1;
    return 0;
  }
  written_fd = fd;
  ssize_t (*real)(int, const void *, size_t, off_t) = next(symbol);
  const ssize_t result = real(fd, buffer, count, offset);
  const int saved = errno;
  raise_after("pwrite");
  errno = saved;
  return result;
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) {
  return write_at("pwrite", fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off64_t offset) {
  return write_at("pwrite64", fd, buffer, count, offset);
}

/* Whether fd's file is named name (its last path component). */
static int named(int fd, const char *name) {
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n < 0) return 0;
  target[n] = '\0';
  const char *base = strrchr(target, '/');
  return strcmp(base ? base + 1 : target, name) == 0;
}

static int read_fails(int fd, size_t count, off_t offset) {
  const char *want = getenv("HOSTILE_PREAD_FAIL");
  if (want == NULL) return 0;
  const char *colon = strrchr(want, ':');
  if (colon == NULL) return 0;
  char name[NAME_MAX + 1];
  const size_t length = (size_t)(colon - want);
  if (length > NAME_MAX) return 0;
  memcpy(name, want, length);
  name[length] = '\0';
  const off_t bad = (off_t)atoll(colon + 1);
  return offset <= bad && bad < offset + (off_t)count && named(fd, name);
}

static ssize_t read_at(const char *symbol, int fd, void *buffer, size_t count, off_t offset) {
  if (read_fails(fd, count, offset)) {
    errno = EIO;
    return -1;
  }
  ssize_t (*real)(int, void *, size_t, off_t) = next(symbol);
  return real(fd, buffer, count, offset);
}

ssize_t pread(int fd, void *buffer, size_t count, off_t offset) {
  return read_at("pread", fd, buffer, count, offset);
}

ssize_t pread64(int fd, void *buffer, size_t count, off64_t offset) {
  return read_at("pread64", fd, buffer, count, offset);
}

int fchmod(int fd, mode_t mode) {
  static int done = 0;
  int (*real)(int, mode_t) = next("fchmod");
  const int result = real(fd, mode);
  const int saved = errno;
  const char *link_to = getenv("HOSTILE_FCHMOD_LINK");
  if (!done && link_to != NULL && strchr(link_to, ':') != NULL) {
    done = 1;
    char entry[PATH_MAX];
    snprintf(entry, sizeof entry, "%.*s", (int)(strchr(link_to, ':') - link_to), link_to);
    const char *other = strchr(link_to, ':') + 1;
    if (unlink(other) != 0 || link(entry, other) != 0) {
      perror("hostile: link");
      _exit(99);
    }
  }
  const char *want = getenv("HOSTILE_FCHMOD_RELINK");
  if (!done && want != NULL && strchr(want, ':') != NULL) {
    done = 1;
    char entry[PATH_MAX];
    snprintf(entry, sizeof entry, "%.*s", (int)(strchr(want, ':') - want), want);
    const char *away = strchr(want, ':') + 1;
    const char *base = strrchr(away, '/');
    if (rename(entry, away) != 0 || symlink(base ? base + 1 : away, entry) != 0) {
      perror("hostile: relink");
      _exit(99);
    }
  }
  errno = saved;
  return result;
}

/* HOSTILE_STAT_SWAP: the entry becomes a FIFO or a folder. */
static void swap_after_stat(int directory, const char *path) {
  static int done = 0;
  const char *want = getenv("HOSTILE_STAT_SWAP");
  const char *colon = want ? strchr(want, ':') : NULL;
  if (done || colon == NULL || strlen(path) != (size_t)(colon - want) ||
      strncmp(path, want, (size_t)(colon - want)) != 0)
    return;
  done = 1;
  if (unlinkat(directory, path, 0) != 0 ||
      (strcmp(colon + 1, "fifo") == 0 ? mkfifoat(directory, path, 0644)
                                      : mkdirat(directory, path, 0755)) != 0) {
    perror("hostile: swap");
    _exit(99);
  }
}

int fstatat(int directory, const char *path, struct stat *st, int flags) {
  static int done = 0;
  int (*real)(int, const char *, struct stat *, int) = next("fstatat");
  const int result = real(directory, path, st, flags);
  const int saved = errno;
  const char *want = getenv("HOSTILE_STAT_RELINK");
  const char *colon = want ? strchr(want, ':') : NULL;
  if (!done && result == 0 && colon != NULL && strlen(path) == (size_t)(colon - want) &&
      strncmp(path, want, (size_t)(colon - want)) == 0) {
    done = 1;
    if (unlinkat(directory, path, 0) != 0 || symlinkat(colon + 1, directory, path) != 0) {
      perror("hostile: relink");
      _exit(99);
    }
  }
  if (result == 0) swap_after_stat(directory, path);
  errno = saved;
  return result;
}

int flock(int fd, int operation) {
  const char *fail = getenv("HOSTILE_FLOCK_FAIL");
  if (fail != NULL) {
    errno = atoi(fail);
    return -1;
  }
  int (*real)(int, int) = next("flock");
  return real(fd, operation);
}
