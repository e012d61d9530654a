// Oracle: coreutils' sha256sum for the derived uids.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "machine/machineprofiles/machineprofiles.h"
#include "state/app_state.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Accepts exactly 32 lowercase hex digits; a capital A to F fails, since the search finds a
// character outside the set.
bool isItemUid(const std::string& uid) {
  return uid.size() == 32 && uid.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(ItemUids, DerivedUidsAreTheDigestThatSha256sumGives) {
  // The identity goes to printf as the argument of %s, so a percent sign or a backslash in it
  // would not be read as a format. shellQuote is needed for the quote in a'b. cut keeps the first
  // 32 of the 64 digits and ends its line with a newline, hence the "\n" added to our side.
  for (const std::string identity : {"End Mill|End Mill|6", "V-Bit 60°|V-Bit|12.7", "", "a'b"}) {
    const std::string theirs = test::runOrFail(
        "printf 'torlen-item|tool|%s' " + test::shellQuote(identity) + " | sha256sum | cut -c1-32");
    EXPECT_EQ(itemUid("tool", identity) + "\n", theirs) << identity;
  }
  EXPECT_EQ(itemUid("material", "oak") + "\n",
            test::runOrFail("printf 'torlen-item|material|oak' | sha256sum | cut -c1-32"));
  // The kind is part of the hashed text, so one identity under two kinds gives two uids.
  EXPECT_NE(itemUid("tool", "x"), itemUid("material", "x"));
}

TEST(ItemUids, EnsureKeepsTheFirstOfEachAndGivesTheRestNewOnes) {
  struct Item {
    std::string uid;
    std::string name;
  };
  const std::string derivedA = itemUid("test-kind", "a");
  struct Case {
    std::vector<Item> items;
    std::vector<std::string> expected;  // "new": a fresh uid
  };
  // Order decides who keeps a uid. In the third row q already holds derivedA, so a cannot take its
  // derived uid and gets a fresh one. In the fourth row a comes first and takes derivedA, so q,
  // which had it stored, is the repeat and is given a new one.
  const Case cases[] = {
      {{{"u1", "x"}, {"u1", "y"}, {"u2", "z"}}, {"u1", "new", "u2"}},  // a repeated uid
      {{{"", "a"}, {"", "a"}, {"", "b"}}, {derivedA, "new", itemUid("test-kind", "b")}},
      {{{derivedA, "q"}, {"", "a"}}, {derivedA, "new"}},  // the derived uid is taken
      {{{"", "a"}, {derivedA, "q"}}, {derivedA, "new"}},  // taken by the derived one first
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<Item> items = c.items;
    ensureUids(items, "test-kind", [](const Item& item) { return item.name; });
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < items.size(); ++i) {
      distinct.insert(items[i].uid);
      // A fresh uid cannot be known beforehand, so only its form is checked, and that it is not
      // the derived one.
      if (c.expected[i] == "new")
        EXPECT_TRUE(isItemUid(items[i].uid) && items[i].uid != derivedA) << items[i].uid;
      else
        EXPECT_EQ(items[i].uid, c.expected[i]) << i;
    }
    // A set drops repeats, so equal sizes mean that no two items share a uid.
    EXPECT_EQ(distinct.size(), items.size());
  }
  // Records held by reference take the same walk.
  std::vector<std::shared_ptr<Item>> shared = {std::make_shared<Item>(Item{"", "a"}),
                                               std::make_shared<Item>(Item{"", "a"})};
  // The name function still takes an Item, not a pointer: ensureUids follows the pointers itself
  // and writes the uids into the shared records.
  ensureUids(shared, "test-kind", [](const Item& item) { return item.name; });
  EXPECT_EQ(shared[0]->uid, derivedA);
  EXPECT_TRUE(isItemUid(shared[1]->uid) && shared[1]->uid != derivedA);
}

TEST(ItemUids, NewUidsDifferEveryTime) {
  // One repeated uid among the 1000 would leave the set smaller than the count.
  std::set<std::string> uids;
  for (int i = 0; i < 1000; ++i) {
    const std::string uid = freshUid();
    ASSERT_TRUE(isItemUid(uid)) << uid;
    uids.insert(uid);
  }
  EXPECT_EQ(uids.size(), 1000u);
}

TEST(ItemUids, StampsMoveOnlyWhenTheContentChanged) {
  // The last argument is the time to stamp with. The first call finds no remembered content and
  // sets 10; the same content at 20 changes nothing; new content at 30 moves the stamp to 30.
  double modified = 5;
  stampItem("stamp-kind", "u1", "first", modified, 10);  // never remembered
  EXPECT_EQ(modified, 10);
  stampItem("stamp-kind", "u1", "first", modified, 20);
  EXPECT_EQ(modified, 10);
  stampItem("stamp-kind", "u1", "second", modified, 30);
  EXPECT_EQ(modified, 30);
  // Remembers the content without touching a time, so the next stamp with the same content leaves
  // the 7 alone.
  rememberItemHash("stamp-kind", "u2", "kept");
  double other = 7;
  stampItem("stamp-kind", "u2", "kept", other, 40);
  EXPECT_EQ(other, 7);
  stampItem("stamp-group", "u2", "kept", other, 40);  // another group, another entry
  EXPECT_EQ(other, 40);
}

TEST(ItemUids, MachineProfilesAreStampedByTheirContentWithoutUidAndTime) {
  std::vector<MachineProfile> profiles = {newMachineProfile("Shop router"),
                                          newMachineProfile("Laser")};
  // Only the second profile has a uid of its own, and it must survive the stamping. The first one
  // gets the uid derived from its name.
  profiles[1].uid = "0123456789abcdef0123456789abcdef";
  stampMachineChanges(profiles);  // none remembered: both stamped
  EXPECT_EQ(profiles[0].uid, itemUid("machine", "Shop router"));
  EXPECT_EQ(profiles[1].uid, "0123456789abcdef0123456789abcdef");
  EXPECT_GT(profiles[0].modified, 1.6e9);
  const std::string fingerprint = machineFingerprint(profiles[0]);
  EXPECT_EQ(fingerprint.find("\"uid\""), std::string::npos);
  EXPECT_EQ(fingerprint.find("\"modified\""), std::string::npos);
  // rfind with position 0 looks only at the start, so this is a "starts with" check.
  EXPECT_EQ(fingerprint.rfind("{\"name\":\"Shop router\"", 0), 0u) << fingerprint;
  // With both times set back to 1, a stamp shows as a large value. Only the second profile's baud
  // changes, so the first must keep its 1; it would not if the time were part of the fingerprint.
  for (MachineProfile& p : profiles) p.modified = 1;
  profiles[1].baud = 250000;
  stampMachineChanges(profiles);
  EXPECT_EQ(profiles[0].modified, 1);
  EXPECT_GT(profiles[1].modified, 1.6e9);
  EXPECT_EQ(machineFingerprint(profiles[0]), fingerprint);
}

}  // namespace
}  // namespace torlen
