// Scoring, order, limit and snippets as tables of the rules' cases; the worker through its posts,
// a counting cancel probe and the newest-query rule.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/unicode_case.h"
#include "help/search/search.h"

namespace torlen {
namespace {

HelpSearchEntry entry(const std::string& title, const std::string& body) {
  return {lowerUnicode(title), lowerUnicode(body), body};
}

TEST(HelpSearch, QueryWords) {
  EXPECT_EQ(helpQueryWords("Cut, depth!"), (std::vector<std::string>{"cut", "depth"}));
  EXPECT_EQ(helpQueryWords("  \"(Cut)\"\tcut  ?. "), (std::vector<std::string>{"cut", "cut"}));
  EXPECT_TRUE(helpQueryWords(" ,.; ").empty());
}

TEST(HelpSearch, ScoresAndOrder) {
  const std::vector<HelpSearchEntry> entries = {
      entry("Depth", "nothing here"),          // 0: cut missing
      entry("Pass Depth", "pass pass depth"),  // 1
      entry("Other", std::string(60, ' ') + "cut cut cut cut cut cut cut cut cut cut cut cut "
                                            "depth"),  // 2
      entry("Shortcut depth", ""),                     // 3
      entry("Shortcut depth", ""),                     // 4
  };
  const auto hits = searchHelpEntries(entries, "pass depth", 60);
  ASSERT_EQ(hits.size(), 1u);
  // Title hits 20 + 20, pass starts the title 10, the title is the phrase 50, body 2 + 1.
  EXPECT_EQ(hits[0].score, 20 + 20 + 10 + 50 + 2 + 1);

  const auto cut = searchHelpEntries(entries, "Cut, depth!", 60);
  ASSERT_EQ(cut.size(), 3u);
  // Shortcut depth: cut 20 and depth 20 in the title; equal scores come in topic order.
  EXPECT_EQ(cut[0].topic, 3);
  EXPECT_EQ(cut[1].topic, 4);
  EXPECT_EQ(cut[0].score, 40);
  EXPECT_EQ(cut[1].snippet, "");
  // Body hits stop counting at 10 per word.
  EXPECT_EQ(cut[2].topic, 2);
  EXPECT_EQ(cut[2].score, 10 + 1);
  EXPECT_TRUE(searchHelpEntries(entries, "", 60).empty());
  EXPECT_TRUE(searchHelp(nullptr, "cut", 60).empty());
}

TEST(HelpSearch, LimitDropsTheLowestAndTheLatest) {
  std::vector<HelpSearchEntry> entries;
  for (int i = 0; i < 61; ++i) entries.push_back(entry("Topic", i < 30 ? "word word" : "word"));
  const auto hits = searchHelpEntries(entries, "word", 60);
  ASSERT_EQ(hits.size(), 60u);
  EXPECT_EQ(hits.front().topic, 0);
  EXPECT_EQ(hits.back().topic, 59);
}

TEST(HelpSearch, Snippets) {
  const std::string words =
      "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu "
      "nu xi omicron pi rho sigma tau upsilon phi chi psi omega";
  struct Case {
    std::string body, word, want;
  };
  const std::vector<Case> cases = {
      {"short\nbody with target", "target", "short body with target"},
      {words + " " + words + " needle at the end", "needle",
       "...sigma tau upsilon phi chi psi omega needle at the end"},
      {"needle " + words + " " + words, "needle",
       "needle alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi "
       "rho sigma tau upsilon..."},
      {"missing word", "absent", "missing word"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(searchSnippet(c.body, lowerUnicode(c.body), c.word, 110), c.want) << c.body;
}

// Lower-casing changes the UTF-8 length of some characters; the snippet must still show the
// match, and never start past the end of the body.
TEST(HelpSearch, SnippetsFollowCharactersWhoseLowerCaseChangesLength) {
  for (const std::string wide : {"\u0130", "\u212A", "\u1E9E", "\u023A"}) {
    std::string body;
    for (int i = 0; i < 40; ++i) body += wide + "x ";
    body += "target word";
    const std::string snippet = searchSnippet(body, lowerUnicode(body), "target", 110);
    EXPECT_NE(snippet.find("target word"), std::string::npos) << wide;
    EXPECT_TRUE(snippet.starts_with("...")) << wide;
    const auto hits = searchHelpEntries({entry("T", body)}, "target", 60);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].snippet, snippet);
  }
  const std::string body = std::string(200, 'a') + "\u0130\u0130\u0130";
  EXPECT_EQ(searchSnippet(body, lowerUnicode(body), "zzz", 110).substr(0, 3), "aaa");
}

TEST(HelpSearch, CancelIsAskedEverySixtyFourEntries) {
  std::vector<HelpSearchEntry> entries(10000, entry("Word", "word"));
  int asked = 0;
  const auto hits = searchHelpEntries(entries, "word", 100000, [&] { return ++asked == 2; });
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(hits.size(), 127u);
}

HelpSearchResults waitForResults() {
  while (!helpSearchResultsWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return takeHelpSearchResults();
}

TEST(HelpSearchWorker, OnlyTheNewestQueryIsAnswered) {
  initHelpSearch();
  std::vector<HelpSearchEntry> entries;
  for (int i = 0; i < 10000; ++i) entries.push_back(entry("Topic " + std::to_string(i), "body"));
  postHelpSearchEntries(entries);
  for (int i = 0; i < 1000; ++i) postHelpSearchQuery("topic " + std::to_string(i));
  const HelpSearchResults last = waitForResults();
  EXPECT_TRUE(last.ready);
  EXPECT_EQ(last.query, "topic 999");
  ASSERT_FALSE(last.hits.empty());
  EXPECT_EQ(last.hits[0].topic, 999);
  EXPECT_FALSE(takeHelpSearchResults().ready);

  postHelpSearchQuery("a");
  postHelpSearchQuery("ab");
  EXPECT_EQ(waitForResults().query, "ab");
  stopHelpSearch();
}

// Typing "a" then "ab" at once: the first answer handed over is for "ab", with its hits, and
// no answer for "a" comes after it.
TEST(HelpSearchWorker, TypingOnAnswersOnlyTheLastQuery) {
  initHelpSearch();
  postHelpSearchEntries({entry("Alpha", "one"), entry("Abacus", "two"), entry("Bay", "three")});
  for (int round = 0; round < 20; ++round) {
    postHelpSearchQuery("a");
    postHelpSearchQuery("ab");
    const HelpSearchResults answer = waitForResults();
    EXPECT_EQ(answer.query, "ab");
    ASSERT_EQ(answer.hits.size(), 1u);
    EXPECT_EQ(answer.hits[0].topic, 1);
    // Something else typed afterwards is the next answer: nothing of "a" was left to come.
    postHelpSearchQuery("b" + std::to_string(round));
    EXPECT_EQ(waitForResults().query, "b" + std::to_string(round));
  }
  stopHelpSearch();
}

TEST(HelpSearchWorker, NewEntriesWithdrawUntakenResults) {
  initHelpSearch();
  postHelpSearchEntries({entry("Alpha", "one"), entry("Beta", "two")});
  postHelpSearchQuery("beta");
  while (!helpSearchResultsWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  postHelpSearchEntries({entry("Beta", "three")});
  const HelpSearchResults early = takeHelpSearchResults();
  const HelpSearchResults fresh = early.ready ? early : waitForResults();
  ASSERT_EQ(fresh.hits.size(), 1u);
  EXPECT_EQ(fresh.hits[0].snippet, "three");
  stopHelpSearch();
  // Stopped, a post starts the worker again with the entries it had.
  postHelpSearchQuery("three");
  EXPECT_EQ(waitForResults().hits.size(), 1u);
  stopHelpSearch();
}

}  // namespace
}  // namespace torlen
