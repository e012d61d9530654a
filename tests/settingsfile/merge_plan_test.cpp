/*
 * Checks how planMerge pairs the items of a settings file with the items already here and what it
 * decides for each pair. A table of small cases pins single rules, random lists check the shape of
 * a plan, and long lists are compared with planByScanning, a slow and plain statement of the same
 * rules. A change to the matching rules must therefore be made in planByScanning too. The last
 * tests cover the counts and texts that sum up a plan, and the check of relative paths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "settingsfile/settingsfile.h"

namespace torlen {
namespace {

MergeKey key(std::string uid, std::string name, double modified = 0, std::string fingerprint = "") {
  return {std::move(uid), std::move(name), modified, std::move(fingerprint)};
}

TEST(MergePlan, ItemsMatchByUidThenByNameAndTheNewerWins) {
  using Steps = std::vector<MergeStep>;
  const struct {
    const char* what;
    std::vector<MergeKey> here, file;
    bool replace;
    // The numbers of a step are the index here and the index in the file, with -1 for no partner.
    // In the second case the file's second item asks for u1, which is already matched, so it takes
    // B by its name. An item with neither uid nor name has nothing to match by and is added.
    Steps plan;
  } cases[] = {
      {"uid first, then the name",
       {key("u1", "A", 0, "a"), key("", "B", 0, "b")},
       {key("u1", "Z", 0, "z"), key("", "B", 0, "y")},
       false,
       {{mergeKeep, 0, 0}, {mergeKeep, 1, 1}}},
      {"a uid already taken falls back to the name",
       {key("u1", "A", 0, "a"), key("u2", "B", 0, "b")},
       {key("u1", "A", 0, "a"), key("u1", "B", 0, "b")},
       false,
       {{mergeSame, 0, 0}, {mergeSame, 1, 1}}},
      {"a uid unknown here, with no free name, adds",
       {key("u1", "A", 0, "a")},
       {key("u1", "A", 0, "a"), key("u9", "A", 0, "a"), key("", "", 0, "a")},
       false,
       {{mergeSame, 0, 0}, {mergeAdd, -1, 1}, {mergeAdd, -1, 2}}},
      {"newer by half a second updates, the same time keeps, same content is same",
       {key("u1", "A", 10, "a"), key("u2", "B", 10, "b"), key("u3", "C", 99, "c")},
       {key("u1", "A", 10.5, "x"), key("u2", "B", 10, "x"), key("u3", "C", 1, "c")},
       false,
       {{mergeUpdate, 0, 0}, {mergeKeep, 1, 1}, {mergeSame, 2, 2}}},
      {"a time that is no number keeps the item here",
       {key("u1", "A", std::nan(""), "a"), key("u2", "B", 5, "b")},
       {key("u1", "A", 10, "x"), key("u2", "B", std::nan(""), "x")},
       false,
       {{mergeKeep, 0, 0}, {mergeKeep, 1, 1}}},
      {"replace updates whatever the times and removes the rest after",
       {key("u1", "A", 99, "a"), key("u2", "B", 0, "b"), key("u3", "C", 0, "c")},
       {key("u3", "C", 0, "c"), key("u1", "A", 1, "x"), key("u8", "N", 0, "n")},
       true,
       {{mergeSame, 2, 0}, {mergeUpdate, 0, 1}, {mergeAdd, -1, 2}, {mergeRemove, 1, -1}}},
      {"replace with every item matched removes nothing",
       {key("u1", "A", 0, "a")},
       {key("", "A", 0, "a")},
       true,
       {{mergeSame, 0, 0}}},
      {"replace with an empty file removes everything",
       {key("u1", "A"), key("u2", "B")},
       {},
       true,
       {{mergeRemove, 0, -1}, {mergeRemove, 1, -1}}},
      {"names match the first free item of that name",
       {key("", "A", 0, "1"), key("u2", "A", 0, "2"), key("", "A", 0, "3")},
       {key("u2", "A", 0, "2"), key("", "A", 0, "1"), key("", "A", 0, "3"), key("", "A", 0, "4")},
       false,
       {{mergeSame, 1, 0}, {mergeSame, 0, 1}, {mergeSame, 2, 2}, {mergeAdd, -1, 3}}},
  };
  for (const auto& c : cases) EXPECT_EQ(planMerge(c.here, c.file, c.replace), c.plan) << c.what;
}

// Over random lists: each file item once and in file order, each item here at most once,
// removals only when replacing and only after the file's items.
TEST(MergePlan, PlansOfRandomListsKeepTheirShape) {
  std::mt19937 random(20260501);
  const char* names[] = {"", "A", "B", "C"};
  // Up to 50 items share eight uids, three names and three fingerprints, so duplicates and empty
  // values are frequent.
  auto list = [&](int count) {
    std::vector<MergeKey> keys;
    for (int i = 0; i < count; ++i)
      keys.push_back(key(random() % 3 ? "u" + std::to_string(random() % 8) : "",
                         names[random() % 4], static_cast<double>(random() % 4),
                         std::to_string(random() % 3)));
    return keys;
  };
  for (int round = 0; round < 300; ++round) {
    const std::vector<MergeKey> here = list(static_cast<int>(random() % 51));
    const std::vector<MergeKey> file = list(static_cast<int>(random() % 51));
    const bool replace = random() % 2;
    const std::vector<MergeStep> plan = planMerge(here, file, replace);
    std::vector<int> hereSeen(here.size(), 0);
    // next counts the file items planned so far. A step that isn't a removal must carry exactly
    // this index, which rules out gaps, repeats and a changed order.
    std::size_t next = 0;
    for (const MergeStep& step : plan) {
      if (step.action == mergeRemove) {
        ASSERT_TRUE(replace);
        ASSERT_EQ(next, file.size()) << "a removal before the file's items ended";
        ASSERT_EQ(step.fileIndex, -1);
      } else {
        ASSERT_EQ(step.fileIndex, static_cast<std::int64_t>(next++));
        ASSERT_EQ(step.action == mergeAdd, step.hereIndex == -1);
      }
      if (step.hereIndex >= 0) {
        ASSERT_EQ(++hereSeen[step.hereIndex], 1);
      }
    }
    ASSERT_EQ(next, file.size());
    // When replacing, an item here is either matched or removed, so none may be left out of the
    // plan.
    if (replace) {
      for (int seen : hereSeen) ASSERT_EQ(seen, 1);
    }
  }
}

// The rule written out item by item: the first item here with the file item's uid if it is
// free, else the first free item here with its name.
std::vector<MergeStep> planByScanning(const std::vector<MergeKey>& here,
                                      const std::vector<MergeKey>& file, bool replace) {
  // Marks the items here that are already matched. A later file item can't claim them again, so
  // the order of the file decides who gets a contested item.
  std::vector<bool> taken(here.size(), false);
  std::vector<MergeStep> plan;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const MergeKey& item = file[i];
    std::int64_t match = -1;
    if (!item.uid.empty())
      for (std::size_t k = 0; k < here.size(); ++k)
        if (here[k].uid == item.uid) {
          if (!taken[k]) match = static_cast<std::int64_t>(k);
          // The search ends at the first item with this uid even if that one is taken. A later
          // item with the same uid isn't tried; the name is tried next.
          break;
        }
    // Empty names are left out, or unnamed items would match each other.
    if (match < 0 && !item.name.empty())
      for (std::size_t k = 0; k < here.size() && match < 0; ++k)
        if (!taken[k] && here[k].name == item.name) match = static_cast<std::int64_t>(k);
    const auto fileIndex = static_cast<std::int64_t>(i);
    if (match < 0) {
      plan.push_back({mergeAdd, -1, fileIndex});
      continue;
    }
    taken[match] = true;
    const MergeKey& mine = here[match];
    // The fingerprint is compared first, so equal content is no update even when replacing.
    // Otherwise the time must be strictly later: 10.5 against 10 updates, 10 against 10 keeps, and
    // a comparison with NaN is false and keeps too.
    const MergeAction action = item.fingerprint == mine.fingerprint       ? mergeSame
                               : replace || item.modified > mine.modified ? mergeUpdate
                                                                          : mergeKeep;
    plan.push_back({action, match, fileIndex});
  }
  // Runs after the whole file, as only then is it known which items here found no partner.
  if (replace)
    for (std::size_t k = 0; k < here.size(); ++k)
      if (!taken[k]) plan.push_back({mergeRemove, static_cast<std::int64_t>(k), -1});
  return plan;
}

// Long lists where names and uids repeat, so that names run out of free items while other keys'
// lookups pass over them in the tables.
TEST(MergePlan, LongListsMatchTheItemByItemRule) {
  std::mt19937 random(20270101);
  auto list = [&](int count, int names, int uids) {
    std::vector<MergeKey> keys;
    for (int i = 0; i < count; ++i)
      keys.push_back(key(random() % 3 ? "uid-" + std::to_string(random() % uids) : "",
                         random() % 20 ? "Tool " + std::to_string(random() % names) : "",
                         static_cast<double>(random() % 4), std::to_string(random() % 3)));
    return keys;
  };
  for (const int count : {1, 40, 700, 3000})
    for (const bool replace : {false, true}) {
      // std::max keeps the divisor of % above 0 when count is 1. With 3000 items here there are
      // 1000 names, about three items to a name, and the 4500 items of the file use up the free
      // ones.
      const int names = std::max(1, count / 3), uids = std::max(1, count / 2);
      const std::vector<MergeKey> here = list(count, names, uids);
      const std::vector<MergeKey> file = list(count + count / 2, names, uids);
      EXPECT_EQ(planMerge(here, file, replace), planByScanning(here, file, replace))
          << count << " items, replace " << replace;
    }
}

TEST(MergePlan, SummariesNameWhatChanged) {
  // The counts are added, updated, kept, same and removed, in this order, while the text puts
  // removed before kept. Same items show only when nothing else happened: three of them alone give
  // "no changes", and no items at all give an empty text.
  const std::pair<MergeCounts, const char*> cases[] = {
      {{2, 1, 4, 7, 0}, "2 added, 1 updated, 4 kept (newer here)"},
      {{0, 0, 0, 0, 0}, ""},
      {{0, 0, 0, 3, 0}, "no changes"},
      {{0, 1, 0, 0, 1}, "1 updated, 1 removed"},
      {{1, 0, 2, 5, 3}, "1 added, 3 removed, 2 kept (newer here)"},
  };
  for (const auto& [counts, text] : cases) EXPECT_EQ(mergeSummary(counts), text);
  const std::vector<MergeStep> plan = {
      {mergeAdd, -1, 0}, {mergeAdd, -1, 1}, {mergeSame, 0, 2}, {mergeRemove, 1, -1}};
  EXPECT_EQ(countMergeActions(plan), (MergeCounts{2, 0, 0, 1, 1}));
}

TEST(SafeRelativePath, OnlyPlainRelativePathsPass) {
  // An empty result means the path is refused. Backslashes count as slashes, so a\..\x is refused
  // like a/../x. A part is refused when it is exactly . or .., which lets ..x/y.. pass. Colons,
  // empty parts and control characters are refused too, while the UTF-8 bytes of an accented
  // letter pass unchanged. The pairs hold std::string so that the path with a NUL inside keeps its
  // full length of 3.
  const std::pair<std::string, std::string> cases[] = {
      {"a\\b.svg", "a/b.svg"},
      {"Signs/Shop/open.svg", "Signs/Shop/open.svg"},
      {"caf\xc3\xa9.svg", "caf\xc3\xa9.svg"},
      {"..x/y..", "..x/y.."},
      {"../x", ""},
      {"a/../x", ""},
      {"a\\..\\x", ""},
      {"/x", ""},
      {"\\x", ""},
      {"C:x", ""},
      {"a:b/c", ""},
      {"a//b", ""},
      {"a/./b", ""},
      {"a/", ""},
      {".", ""},
      {"", ""},
      {std::string("a\0b", 3), ""},
      {"a\nb", ""},
      {"a/\x1f", ""},
      {"a\x7f", ""},
  };
  for (const auto& [path, safe] : cases) EXPECT_EQ(safeRelativePath(path), safe) << path;
}

}  // namespace
}  // namespace torlen
