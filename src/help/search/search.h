#pragma once

// Finding topics of a book as the user types: scoring over the book's search entries, and a
// worker thread on which a newer query stops the search under way so that only the newest is
// answered.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "help/book/book.h"

namespace torlen {

struct HelpSearchHit {
  std::int64_t topic = 0;
  std::int64_t score = 0;  // at least 1
  std::string snippet;
};

struct HelpSearchResults {
  bool ready = false;
  std::string query;  // the query these hits answer
  std::vector<HelpSearchHit> hits;
};

inline constexpr std::int64_t kHelpSearchLimit = 60;
inline constexpr std::int64_t kHelpSnippetWidth = 110;

// The lower-cased words of a query, split at ASCII white space, with ! " ' ( ) , . : ; ? stripped
// from their ends; repeats kept.
std::vector<std::string> helpQueryWords(std::string_view query);
// Hits best first, at most limit. Every word must occur in the title or the body. cancel, when
// given, is asked before every 64th entry; true stops the search with the hits found so far.
std::vector<HelpSearchHit> searchHelpEntries(const std::vector<HelpSearchEntry>& entries,
                                             std::string_view query, std::int64_t limit,
                                             const std::function<bool()>& cancel = {});
std::vector<HelpSearchHit> searchHelp(const HelpBook* book, std::string_view query,
                                      std::int64_t limit);
// About width bytes of body around the first match of word, widened to white space, with
// "..." where text was cut.
std::string searchSnippet(std::string_view body, std::string_view lowerBody, std::string_view word,
                          std::int64_t width);

// The worker. Only the UI thread posts and takes. A post starts the thread when it is not
// running (a thread that cannot be created raises and leaves everything as it was).
void initHelpSearch();
void postHelpSearchEntries(const std::vector<HelpSearchEntry>& entries);
void postHelpSearchQuery(std::string_view query);
// The newest results if they answer the newest post, each set handed over once.
HelpSearchResults takeHelpSearchResults();
// Stops the worker and joins it; the next post starts it again. Called at shutdown.
void stopHelpSearch();
// Results are published and not yet taken (for waiting in tests).
bool helpSearchResultsWaiting();

}  // namespace torlen
