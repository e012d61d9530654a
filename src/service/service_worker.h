#pragma once

// The worker of one of the maker's services: a thread that takes one request at a time, looks
// for it every 50 ms, and runs it without the lock, which both sides hold only to copy the
// request or the result. The thread starts with the first request. Its record is never
// destroyed and nothing joins the thread, so a request under way when the program ends is
// simply abandoned: quitting neither waits for the network nor tears down what the thread uses.

#include <chrono>
#include <utility>

#include "base/worker_slots.h"

namespace torlen {

template <class Request, class Result>
class ServiceWorker {
 public:
  using Run = Result (*)(const Request&);
  explicit ServiceWorker(Run run) : run_(run) {}

  // Hands the request over; false while another one waits or runs. UI thread only.
  bool queue(Request request) {
    if (busy_) return false;
    if (!shared_) {
      shared_ = new Shared;
      shared_->thread.start([shared = shared_, run = run_] { serve(*shared, run); });
    }
    {
      const std::lock_guard<std::mutex> guard(shared_->thread.lock);
      shared_->job.job = std::move(request);
      shared_->job.pending = true;
    }
    shared_->thread.wake.notify_one();
    busy_ = true;
    return true;
  }

  // The finished request's result, taken once. UI thread only.
  bool poll(Result& result) {
    if (!busy_ || !shared_->result.done.load(std::memory_order_acquire)) return false;
    {
      const std::lock_guard<std::mutex> guard(shared_->thread.lock);
      result = std::move(shared_->result.result);
      shared_->result.done.store(false, std::memory_order_relaxed);
    }
    busy_ = false;
    return true;
  }

  bool busy() const { return busy_; }

 private:
  struct Shared {
    WorkerThread thread;
    JobSlot<Request> job;
    ResultSlot<Result> result;
  };

  static void serve(Shared& shared, Run run) {
    while (true) {
      Request request;
      {
        std::unique_lock<std::mutex> guard(shared.thread.lock);
        if (!shared.job.pending) {
          shared.thread.wake.wait_for(guard, std::chrono::milliseconds(50));
          continue;
        }
        request = std::move(shared.job.job);
        shared.job.pending = false;
      }
      Result result = run(request);
      {
        const std::lock_guard<std::mutex> guard(shared.thread.lock);
        shared.result.result = std::move(result);
      }
      shared.result.done.store(true, std::memory_order_release);
    }
  }

  Shared* shared_ = nullptr;  // made with the first request, never deleted
  Run run_;
  bool busy_ = false;
};

}  // namespace torlen
