// The signal-time removal of temporary files (see signal_cleanup.h).
#include "util/signal_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace tessaloom::util {
namespace {

constexpr int kSlots = 64;
constexpr size_t kPathMax = 4096;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A slot is free, being written or read (busy), or holds a path (live). Only
// a live slot is unlinked, and the handler claims it first, so a path is
// never read while it is being written.
enum : int { kFree, kBusy, kLive };

std::atomic<int> gState[kSlots];
char gPaths[kSlots][kPathMax];
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");

extern "C" void removeAndReraise(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    int live = kLive;
    if (gState[i].compare_exchange_strong(live, kBusy)) ::unlink(gPaths[i]);
  }
  ::signal(sig, SIG_DFL);
  // Still blocked while the handler runs: delivered, with the default
  // action, as soon as it returns.
  ::raise(sig);
}

void installHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = removeAndReraise;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);  // one handler run at a time
  for (int sig : kSignals) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL) ::sigaction(sig, &sa, nullptr);
  }
}

}  // namespace

int RegisterSignalCleanup(const std::string& path) {
  static std::once_flag installed;
  std::call_once(installed, installHandlers);
  if (path.size() >= kPathMax) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int free = kFree;
    if (!gState[i].compare_exchange_strong(free, kBusy)) continue;
    std::memcpy(gPaths[i], path.c_str(), path.size() + 1);
    gState[i].store(kLive);
    return i;
  }
  return -1;
}

void UnregisterSignalCleanup(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  int live = kLive;
  // A slot the handler has claimed stays so: the process is ending anyway.
  gState[slot].compare_exchange_strong(live, kFree);
}

}  // namespace tessaloom::util
