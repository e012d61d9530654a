#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>

#include "settingsfile/settingsfile.h"

namespace torlen {

namespace {

// An open-addressed table from a key of the items here to an index: each slot holds 32 bits of
// the key's hash and the index (-1 while free). Fewer than two thirds of the slots are used, so
// a probe ends soon at a free slot; the stored hash is compared before the key, so a probe reads
// an item's key only when it is almost surely the one looked for. Flat slots of 8 bytes instead
// of one node per item keep the table small and its probes few when the lists outgrow the
// caches. An index fits 32 bits: a list of 2^31 items would not fit in memory.
struct KeySlot {
  std::uint32_t hash = 0;
  std::int32_t index = -1;
};

class KeyTable {
 public:
  explicit KeyTable(std::size_t keys) : slots_(std::bit_ceil(keys + keys / 2 + 4)) {}

  static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

  // The first slot a probe for a key of that hash reads.
  const KeySlot& home(std::size_t full) const { return slots_[full & (slots_.size() - 1)]; }

  // The slot that holds key, or the free slot where it goes; keyOf(index) gives a stored key.
  template <class KeyOf>
  KeySlot& find(std::string_view key, KeyOf keyOf) {
    return find(key, hashOf(key), keyOf);
  }
  template <class KeyOf>
  KeySlot& find(std::string_view key, std::size_t full, KeyOf keyOf) {
    const auto hash = static_cast<std::uint32_t>(full >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = full & mask;; at = (at + 1) & mask) {
      KeySlot& slot = slots_[at];
      if (slot.index < 0) {
        slot.hash = hash;
        return slot;
      }
      if (slot.hash == hash && keyOf(slot.index) == key) return slot;
    }
  }

 private:
  std::vector<KeySlot> slots_;
};

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::vector<MergeStep> planMerge(std::span<const MergeKey> here, std::span<const MergeKey> file,
                                 bool replace) {
  const auto uidOf = [&](std::int32_t k) { return std::string_view(here[k].uid); };
  const auto nameOf = [&](std::int32_t k) { return std::string_view(here[k].name); };
  // The first item here with each uid; for each name the first item here not yet taken, and
  // in sameName the next item here after each with its name.
  KeyTable byUid(here.size()), byName(here.size());
  std::vector<std::int32_t> sameName(here.size(), -1);
  for (std::size_t k = here.size(); k-- > 0;) {
    const auto index = static_cast<std::int32_t>(k);
    if (!here[k].uid.empty()) byUid.find(here[k].uid, uidOf).index = index;
    if (!here[k].name.empty()) {
      KeySlot& slot = byName.find(here[k].name, nameOf);
      sameName[k] = slot.index;
      slot.index = index;
    }
  }
  std::vector<bool> taken(here.size(), false);
  std::vector<MergeStep> plan;
  plan.reserve(file.size() + (replace ? here.size() : 0));

  // Once the lists outgrow the caches, the time goes into reading the slot and then the item
  // here that each file item's uid leads to, in no order. Those reads are started ahead: the
  // slot kAhead items ahead, the item here of the slot read half as far ahead.
  constexpr std::size_t kAhead = 16;
  std::vector<std::size_t> uidHash(file.size());
  for (std::size_t i = 0; i < file.size(); ++i) uidHash[i] = KeyTable::hashOf(file[i].uid);
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (i + kAhead < file.size()) __builtin_prefetch(&byUid.home(uidHash[i + kAhead]));
    if (i + kAhead / 2 < file.size())
      if (const std::int32_t k = byUid.home(uidHash[i + kAhead / 2]).index; k >= 0) {
        __builtin_prefetch(&here[k]);
        __builtin_prefetch(here[k].uid.data());
      }
    const MergeKey& item = file[i];
    const auto fileIndex = static_cast<std::int64_t>(i);
    std::int64_t match = -1;
    if (!item.uid.empty())
      if (const KeySlot& slot = byUid.find(item.uid, uidHash[i], uidOf);
          slot.index >= 0 && !taken[slot.index])
        match = slot.index;
    if (match < 0 && !item.name.empty()) {
      // Taken items never become free again, so a name's first free item only moves forward.
      // A name whose items are all taken keeps its last one: a slot never turns free, which
      // would cut short the probes that pass over it.
      KeySlot& slot = byName.find(item.name, nameOf);
      std::int32_t k = slot.index;
      while (k >= 0 && taken[k]) k = sameName[k];
      if (k >= 0) slot.index = k;
      match = k;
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
