#include "base/signal_stack.h"

#include <signal.h>

#include <cstdlib>

namespace torlen {

namespace {

constexpr std::size_t kSignalStackSize = 64 * 1024;

// The thread's own stack, set aside again and freed when the thread ends.
struct ThreadSignalStack {
  void* memory = nullptr;
  ~ThreadSignalStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    std::free(memory);
  }
};

}  // namespace

void useAlternateSignalStack() {
  thread_local ThreadSignalStack own;
  if (own.memory) return;
  // A stack set up by someone else (a sanitizer's runtime) stays theirs: they free it when
  // the thread ends, and would free ours in its place.
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  void* memory = std::malloc(kSignalStackSize);
  if (!memory) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kSignalStackSize;
  if (::sigaltstack(&stack, nullptr) != 0) {
    std::free(memory);
    return;
  }
  own.memory = memory;
}

}  // namespace torlen
