#pragma once

// The lock, wake-up and thread of a long-lived background worker, and the slots its jobs and
// results wait in. Slots are read and written under the lock; a result's done flag is set after
// the lock is released, so a collector that sees it finds the result in the slot.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "base/signal_stack.h"

namespace torlen {

template <class Job>
struct JobSlot {
  Job job{};
  bool pending = false;  // under the lock
};

template <class Result>
struct ResultSlot {
  Result result{};
  std::atomic<bool> done{false};
};

class WorkerThread {
 public:
  std::mutex lock;
  std::condition_variable wake;

  WorkerThread() = default;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread() { stop({}); }

  // Starts the thread running body unless it runs; a failure to start propagates.
  void start(std::function<void()> body) {
    const std::lock_guard<std::mutex> guard(lock);
    if (thread_.joinable()) return;
    quit_ = false;
    thread_ = std::thread([body = std::move(body)] {
      useAlternateSignalStack();
      body();
    });
  }
  // Asks the thread to end, calls interrupt (outside the lock) to cut short a running job, wakes
  // and joins it.
  void stop(const std::function<void()>& interrupt) {
    {
      const std::lock_guard<std::mutex> guard(lock);
      if (!thread_.joinable()) return;
      quit_ = true;
    }
    if (interrupt) interrupt();
    wake.notify_all();
    if (thread_.get_id() != std::this_thread::get_id())
      thread_.join();
    else
      thread_.detach();
  }
  // Under the lock: the thread is to end.
  bool quitting() const { return quit_; }
  // On the thread that starts and stops it: the thread runs or has not been joined yet.
  bool running() const { return thread_.joinable(); }

 private:
  std::thread thread_;
  bool quit_ = false;
};

}  // namespace torlen
