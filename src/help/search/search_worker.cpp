// The help search worker. One lock guards the pending request and the published results; the
// request counter also lives outside the lock, so the running search can see a newer post
// without taking it. A result is offered only while it answers the newest post: every post
// advances the counter, and the worker publishes only when the counter did not move during
// its search.

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "help/search/search.h"

namespace torlen {

namespace {

struct SearchWorker {
  std::mutex lock;
  std::condition_variable wake;
  std::vector<HelpSearchEntry> pendingEntries;
  bool entriesChanged = false;
  std::string pendingQuery;
  std::vector<HelpSearchHit> resultHits;
  std::string resultQuery;
  std::int64_t resultGeneration = 0;
  bool resultReady = false;
  bool stopping = false;
  std::atomic<std::int64_t> generation{0};
  std::atomic<bool> stop{false};
  std::thread thread;
  ~SearchWorker();
};

void stopSearchWorker(SearchWorker& w) {
  if (!w.thread.joinable()) return;
  {
    std::lock_guard held(w.lock);
    w.stopping = true;
  }
  w.stop = true;
  w.wake.notify_one();
  w.thread.join();
}

// A worker still running when the process ends is stopped before its lock goes away.
SearchWorker::~SearchWorker() { stopSearchWorker(*this); }

// Built once, on first use, before any thread can reach it; stopHelpSearch joins the thread
// before the process destroys it.
SearchWorker& searchWorker() {
  static SearchWorker state;
  return state;
}

void runSearchWorker(SearchWorker& w) {
  std::vector<HelpSearchEntry> entries;
  std::int64_t current = 0;
  const auto cancelled = [&w, &current] {
    return w.stop.load(std::memory_order_relaxed) ||
           w.generation.load(std::memory_order_relaxed) != current;
  };
  for (;;) {
    std::string query;
    {
      std::unique_lock held(w.lock);
      w.wake.wait(held,
                  [&] { return w.stopping || w.entriesChanged || w.generation.load() != current; });
      if (w.stopping) {
        // The entries wait for the next worker, should posts start one again.
        if (!w.entriesChanged) {
          w.pendingEntries = std::move(entries);
          w.entriesChanged = true;
        }
        return;
      }
      if (w.entriesChanged) {
        entries = std::move(w.pendingEntries);
        w.pendingEntries.clear();
        w.entriesChanged = false;
      }
      current = w.generation.load();
      query = w.pendingQuery;
    }
    std::vector<HelpSearchHit> hits;
    try {
      hits = searchHelpEntries(entries, query, kHelpSearchLimit, cancelled);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "help search failed: %s\n", error.what());
      continue;
    }
    std::lock_guard held(w.lock);
    if (w.generation.load() != current) continue;
    w.resultHits = std::move(hits);
    w.resultQuery = std::move(query);
    w.resultGeneration = current;
    w.resultReady = true;
  }
}

void startHelpSearchWorker(SearchWorker& w) {
  if (w.thread.joinable()) return;
  {
    std::lock_guard held(w.lock);
    w.stopping = false;
  }
  w.stop = false;
  w.thread = std::thread(runSearchWorker, std::ref(w));
}

}  // namespace

void initHelpSearch() { searchWorker(); }

void postHelpSearchEntries(const std::vector<HelpSearchEntry>& entries) {
  SearchWorker& w = searchWorker();
  startHelpSearchWorker(w);
  std::vector<HelpSearchEntry> copy = entries;
  {
    std::lock_guard held(w.lock);
    w.pendingEntries = std::move(copy);
    w.entriesChanged = true;
    w.resultReady = false;
    w.generation.fetch_add(1);
  }
  w.wake.notify_one();
}

void postHelpSearchQuery(std::string_view query) {
  SearchWorker& w = searchWorker();
  startHelpSearchWorker(w);
  {
    std::lock_guard held(w.lock);
    w.pendingQuery = std::string(query);
    w.generation.fetch_add(1);
  }
  w.wake.notify_one();
}

HelpSearchResults takeHelpSearchResults() {
  SearchWorker& w = searchWorker();
  HelpSearchResults out;
  std::lock_guard held(w.lock);
  if (w.resultReady && w.generation.load() == w.resultGeneration) {
    out.query = w.resultQuery;
    out.hits = std::move(w.resultHits);
    w.resultHits.clear();
    out.ready = true;
    w.resultReady = false;
  }
  return out;
}

bool helpSearchResultsWaiting() {
  SearchWorker& w = searchWorker();
  std::lock_guard held(w.lock);
  return w.resultReady && w.generation.load() == w.resultGeneration;
}

void stopHelpSearch() { stopSearchWorker(searchWorker()); }

}  // namespace torlen
