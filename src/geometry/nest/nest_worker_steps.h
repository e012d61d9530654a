#pragma once

#include <cstdint>
#include <functional>

namespace torlen {

// Where the worker is about to go on.
enum NestWorkerPoint : std::uint8_t {
  nwGreedyStep = 0,  // before each step of the greedy pass
  nwSearchStep = 1,  // before each trial of the improvement phase
};

// Called on the worker thread at each point, with the job's id; tests use it
// to hold the worker where a request is to arrive. Read when a job starts.
using NestWorkerHook = std::function<void(NestWorkerPoint point, std::int64_t jobId)>;
void setNestWorkerHook(NestWorkerHook hook);

}  // namespace torlen
