// The install's signals on Linux: every signal that would end the program
// from outside is held while an install writes, and taken afterwards.
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/install_section.h"

namespace platform {

namespace {

// The signals whose default action does not end the program: a stop, a
// continue, or nothing. Every other one (SIGINT, SIGTERM, SIGUSR1, SIGALRM,
// SIGXCPU, SIGIO, SIGPWR, the real-time signals ...) would end it from
// outside; each one that still has its default action, neither ignored
// (nohup's SIGHUP) nor handled by someone in the process (a profiler's
// timer, a sanitizer's runtime: its handler is to run, and it ends
// nothing), nor blocked before we ran, is held during an install. SIGKILL
// and SIGSTOP cannot be held.
constexpr int harmless[] = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU};

bool ends_the_program(int s) {
  if (s == SIGKILL || s == SIGSTOP) return false;
  for (const int h : harmless)
    if (s == h) return false;
  return true;
}

// The kernel's own signal set, one bit per signal. glibc keeps signals 32
// and 33 for itself: its sigprocmask leaves them out of a set, its
// sigaction will not tell their action, yet their default ends the
// process as any real-time signal's does. So the set is made, asked for
// and waited on with the system calls themselves.
using KernelSet = unsigned long long;
constexpr int kernel_signals = 64;

KernelSet bit(int s) { return KernelSet{1} << (s - 1); }

// The kernel's struct sigaction on x86-64 and most others: handler, flags,
// restorer, mask.
struct KernelAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  KernelSet mask;
};

bool at_default(int s) {
  KernelAction action;
  return ::syscall(SYS_rt_sigaction, s, nullptr, &action, sizeof(KernelSet)) == 0 &&
         (action.flags & SA_SIGINFO) == 0 && action.handler == SIG_DFL;
}

bool set_mask(int how, const KernelSet* set, KernelSet* before) {
  return ::syscall(SYS_rt_sigprocmask, how, set, before, sizeof(KernelSet)) == 0;
}

KernelSet held = 0;
KernelSet mask_before = 0;
bool holding = false;

}  // namespace

void hold_interrupts() {
  KernelSet blocked_now;
  if (!set_mask(SIG_BLOCK, nullptr, &blocked_now)) return;
  held = 0;
  for (int s = 1; s <= kernel_signals; ++s) {
    if (!ends_the_program(s) || !at_default(s) || (blocked_now & bit(s)) != 0) continue;
    held |= bit(s);
  }
  holding = set_mask(SIG_BLOCK, &held, &mask_before);
}

// Takes every held signal that arrived (it would otherwise act the moment
// it is unblocked), then lets the signals through again.
bool release_interrupts() {
  if (!holding) return false;
  holding = false;
  bool arrived = false;
  const struct timespec now = {0, 0};
  for (;;) {
    const long s = ::syscall(SYS_rt_sigtimedwait, &held, nullptr, &now, sizeof(KernelSet));
    if (s > 0) {
      arrived = true;
      continue;
    }
    if (errno == EINTR) continue;
    break;
  }
  set_mask(SIG_SETMASK, &mask_before, nullptr);
  return arrived;
}

}  // namespace platform
