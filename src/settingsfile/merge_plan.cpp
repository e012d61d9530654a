#include <cmath>
#include <string>
#include <unordered_map>

#include "settingsfile/settingsfile.h"

namespace torlen {

namespace {

// The items here by name, each name's indexes in order, with the next one to try: an item
// taken by uid stays in its list and is passed over when met.
struct NameQueue {
  std::vector<std::int64_t> indexes;
  std::size_t next = 0;
};

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::vector<MergeStep> planMerge(std::span<const MergeKey> here, std::span<const MergeKey> file,
                                 bool replace) {
  std::unordered_map<std::string_view, std::int64_t> byUid;
  std::unordered_map<std::string_view, NameQueue> byName;
  byUid.reserve(here.size());
  byName.reserve(here.size());
  for (std::size_t k = 0; k < here.size(); ++k) {
    const auto index = static_cast<std::int64_t>(k);
    if (!here[k].uid.empty()) byUid.try_emplace(here[k].uid, index);
    byName[here[k].name].indexes.push_back(index);
  }
  std::vector<bool> taken(here.size(), false);
  std::vector<MergeStep> plan;
  plan.reserve(file.size() + (replace ? here.size() : 0));

  for (std::size_t i = 0; i < file.size(); ++i) {
    const MergeKey& item = file[i];
    const auto fileIndex = static_cast<std::int64_t>(i);
    std::int64_t match = -1;
    if (!item.uid.empty())
      if (auto it = byUid.find(item.uid); it != byUid.end() && !taken[it->second])
        match = it->second;
    if (match < 0 && !item.name.empty())
      if (auto it = byName.find(item.name); it != byName.end()) {
        // Taken items never become free again, so the queue's front only moves forward.
        NameQueue& queue = it->second;
        while (queue.next < queue.indexes.size() && taken[queue.indexes[queue.next]]) ++queue.next;
        if (queue.next < queue.indexes.size()) match = queue.indexes[queue.next];
      }
    if (match < 0) {
      plan.push_back({mergeAdd, -1, fileIndex});
      continue;
    }
    taken[match] = true;
    const MergeKey& mine = here[match];
    MergeAction action;
    if (item.fingerprint == mine.fingerprint)
      action = mergeSame;
    else if (replace)
      action = mergeUpdate;
    else
      // A time that is not a number compares false, which keeps the item here.
      action = item.modified > mine.modified ? mergeUpdate : mergeKeep;
    plan.push_back({action, match, fileIndex});
  }
  if (replace)
    for (std::size_t k = 0; k < here.size(); ++k)
      if (!taken[k]) plan.push_back({mergeRemove, static_cast<std::int64_t>(k), -1});
  return plan;
}

MergeCounts countMergeActions(std::span<const MergeStep> plan) {
  MergeCounts counts = {};
  for (const MergeStep& step : plan) ++counts[step.action];
  return counts;
}

std::string mergeSummary(const MergeCounts& counts) {
  struct Part {
    MergeAction action;
    const char* words;
  };
  constexpr Part kParts[] = {{mergeAdd, " added"},
                             {mergeUpdate, " updated"},
                             {mergeRemove, " removed"},
                             {mergeKeep, " kept (newer here)"}};
  std::string out;
  for (const Part& part : kParts) {
    if (counts[part.action] <= 0) continue;
    if (!out.empty()) out += ", ";
    out += std::to_string(counts[part.action]) + part.words;
  }
  if (out.empty() && counts[mergeSame] > 0) return "no changes";
  return out;
}

std::string safeRelativePath(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  if (out.empty() || out.front() == '/' || out.find(':') != std::string::npos) return {};
  for (unsigned char c : out)
    if (isControl(c)) return {};
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = out.find('/', start);
    const std::string_view part =
        std::string_view(out).substr(start, slash == std::string::npos ? out.npos : slash - start);
    if (part.empty() || part == "." || part == "..") return {};
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

}  // namespace torlen
