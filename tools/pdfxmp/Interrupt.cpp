#include "pdfxmp/tools/pdfxmp/Interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace pdfxmp {
namespace tool {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// The tool's only process-wide state, because a signal handler can reach
// nothing else: the name of the temporary file being written, in a buffer
// fixed in advance so that the handler needs no allocation, and the actions
// the signals had before the handler was put in place. `Created` and `Gone`
// change it with the signals held off (the writer does that), so the handler
// always sees either no file or a whole name. Forked worker processes each
// have their own copy, and each removes only its own file. (The hooks that
// RemoveOnInterrupt hands out are a constant, made once.)
struct InterruptState {
  char path[PATH_MAX + 1];
  volatile sig_atomic_t armed;
  struct sigaction previous[kSignalCount];
  bool installed[kSignalCount];
};
InterruptState g_interrupt;

// Async-signal-safe: removes the file, then raises the signal again with its
// default action, so that the process ends with the signal's own status and
// a parent sees the real cause.
extern "C" void RemoveAndRaise(int signal) {
  const int savedErrno = errno;
  if (g_interrupt.armed) unlink(g_interrupt.path);
  struct sigaction standard;
  std::memset(&standard, 0, sizeof standard);
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  // Delivered as soon as the handler returns, when the signal is no longer
  // blocked.
  raise(signal);
  errno = savedErrno;
}

void Created(const char* path, void*) {
  const size_t size = std::strlen(path);
  // A name too long for the buffer cannot be removed by the handler; the
  // signals then keep their usual actions.
  if (size >= sizeof g_interrupt.path) return;
  std::memcpy(g_interrupt.path, path, size + 1);
  g_interrupt.armed = 1;
  struct sigaction remove;
  std::memset(&remove, 0, sizeof remove);
  remove.sa_handler = RemoveAndRaise;
  sigemptyset(&remove.sa_mask);
  for (int signal : kSignals) sigaddset(&remove.sa_mask, signal);
  for (size_t i = 0; i < kSignalCount; ++i) {
    g_interrupt.installed[i] = false;
    if (sigaction(kSignals[i], nullptr, &g_interrupt.previous[i]) != 0) continue;
    if (g_interrupt.previous[i].sa_handler == SIG_IGN) continue;
    g_interrupt.installed[i] = sigaction(kSignals[i], &remove, nullptr) == 0;
  }
}

void Gone(void*) {
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (g_interrupt.installed[i]) sigaction(kSignals[i], &g_interrupt.previous[i], nullptr);
    g_interrupt.installed[i] = false;
  }
  g_interrupt.armed = 0;
}

TemporaryFileHooks MakeHooks() {
  TemporaryFileHooks hooks;
  sigemptyset(&hooks.signals);
  for (int signal : kSignals) sigaddset(&hooks.signals, signal);
  hooks.created = Created;
  hooks.gone = Gone;
  return hooks;
}

}  // namespace

const TemporaryFileHooks& RemoveOnInterrupt() {
  static const TemporaryFileHooks hooks = MakeHooks();
  return hooks;
}

}  // namespace tool
}  // namespace pdfxmp
