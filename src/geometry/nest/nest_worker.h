#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/nest/nest_items.h"
#include "geometry/nest/nest_place.h"

namespace torlen {

// One nest to run on the worker thread.
struct NestJob {
  std::vector<NestItem> parts;
  std::vector<NestItem> companions;  // follow the part they overlap; may be empty
  PolygonSet sheet;
  NestSettings settings;
  std::int64_t maxSheets = 1;
  // Seconds for the improvement phase: above 0 a limit, 0 until stopped,
  // below 0 none.
  double timeBudget = 0;
};

// Bits of the pollNestResults mask.
inline constexpr std::uint16_t kNestLatestCopied = 1 << 0;
inline constexpr std::uint16_t kNestBestCopied = 1 << 8;

// Hands the job to the worker (starting its thread on first use) and returns
// the job's id; a job still waiting is replaced. When the thread cannot be
// started, raises OSError "nest: cannot start the worker thread: <reason>" and
// the next post tries again.
std::int64_t postNestJob(NestJob&& job);
// The running job ends at its next check and posts nothing more.
void cancelNestWorker();
// The running job finishes its greedy pass, keeps its best and ends.
void stopNest();
// True when the worker has finished the job (also when it failed or was cancelled).
bool nestFinished(std::int64_t jobId);
// Copies the job's grouping out once; false for any other job or a second call.
bool takeNestGrouping(std::int64_t jobId, NestGrouping& out);
// Copies out what was posted since the last call: kNestLatestCopied and
// kNestBestCopied in the mask.
std::uint16_t pollNestResults(NestResult& latest, NestResult& best);
// The one-line reason the job failed; empty unless it failed.
std::string nestError(std::int64_t jobId);
// The search's stop callback on the worker thread: the job was cancelled or superseded.
bool nestCancelled();

}  // namespace torlen
