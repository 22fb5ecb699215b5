/*
 * Installs the stop-signal handlers chosen by StopSignals::Set and records what arrives in three
 * process-wide atomics, which the handlers write and the static queries read. The handlers only
 * touch these atomics, write to standard error and call _exit. The constructor zeroes the counters
 * before it installs anything, so each new object starts its counts afresh. Restore puts the
 * earlier handlers back once, and ExitCode turns the first stop signal into a shell-style exit
 * code.
 */
#include "cli/stop_signals.h"

#include <unistd.h>

#include <csignal>

#include "cli/cli_common.h"

namespace kelvor::cli {

namespace {

std::atomic<int> stopSignals{0};
std::atomic<int> firstStopSignal{0};
std::atomic<int> terminations{0};
// Handlers may only use atomics that take no lock; a lock taken inside a handler could block
// against the very code the signal interrupted.
static_assert(std::atomic<int>::is_always_lock_free);

// A signal's exit code as shells give it; SIGUSR1 stands for Ctrl+C at mpirun.
int ExitCodeOf(int signal) { return signal == SIGUSR1 ? kExitInterrupted : 128 + signal; }

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  // The exchange succeeds only while the value is still 0, so the first signal is recorded and
  // later ones leave it as it is.
  firstStopSignal.compare_exchange_strong(none, signal);
  // fetch_add returns the old count, so adding 1 gives this signal's number. On the second signal,
  // _exit leaves at once without running destructors or exit handlers.
  if (stopSignals.fetch_add(1) + 1 >= 2) _exit(ExitCodeOf(signal));  // a second one leaves at once
  static const char kStopping[] = "stopping\xE2\x80\xA6\n";
  // sizeof - 1 leaves out the terminating NUL. A failed write is ignored, since the handler has
  // nothing else it could do about it.
  const ssize_t ignored = ::write(STDERR_FILENO, kStopping, sizeof kStopping - 1);
  (void)ignored;
}

// The ranks other than 0 print nothing and leave when rank 0 says.
extern "C" void OnQuietStopSignal(int signal) {
  int none = 0;
  firstStopSignal.compare_exchange_strong(none, signal);
  // This handler only counts and never exits, so the rank keeps working until rank 0 ends the
  // work.
  stopSignals.fetch_add(1);
}

extern "C" void OnTermination(int) { terminations.fetch_add(1); }

}  // namespace

StopSignals::StopSignals(Set set, bool countTerminations) {
  stopSignals = 0;
  firstStopSignal = 0;
  terminations = 0;
  const auto install = [this](int signal, void (*handler)(int)) {
    // std::signal returns the handler that was in place before, and it is stored with its signal
    // for Restore.
    previous_.emplace_back(signal, std::signal(signal, handler));
  };
  switch (set) {
    case Set::OneProcess:
      for (const int signal : {SIGINT, SIGTERM, SIGHUP}) install(signal, OnStopSignal);
      break;
    case Set::UnderMpirun:
      for (const int signal : {SIGINT, SIGUSR1}) install(signal, OnStopSignal);
      // Unless the caller asks for it, SIGTERM keeps its earlier handling.
      if (countTerminations) install(SIGTERM, OnTermination);
      break;
    case Set::OtherRank:
      install(SIGINT, SIG_IGN);
      install(SIGUSR1, OnQuietStopSignal);
      break;
  }
}

void StopSignals::Restore() {
  // Because of this flag, the destructor's call after an explicit Restore does nothing.
  if (restored_) return;
  restored_ = true;
  for (const auto& [signal, handler] : previous_) std::signal(signal, handler);
}

std::atomic<int>& StopSignals::Count() { return stopSignals; }

int StopSignals::Terminations() { return terminations.load(); }

int StopSignals::ExitCode() {
  const int signal = firstStopSignal.load();
  // For example, SIGTERM (15) gives 143 and SIGHUP (1) gives 129.
  return signal == 0 ? kExitInterrupted : ExitCodeOf(signal);
}

}  // namespace kelvor::cli
