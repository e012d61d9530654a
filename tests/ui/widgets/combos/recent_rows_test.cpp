// Recently used lists: the rows over the machine's real font families, and choosing on real
// frames in a window (the UI driver). Oracle: fontconfig's family list (fc-list).
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// Each family fontconfig lists, by its first name, once, in fc-list's order.
std::vector<std::string> installedFamilies() {
  // A line may hold several names of one family separated by commas, as in "DejaVu Sans,DejaVu
  // Sans Condensed", which gives "DejaVu Sans". Without a comma find returns npos and substr keeps
  // the whole line.
  std::istringstream lines(test::runOrFail("fc-list : family"));
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) {
    line = line.substr(0, line.find(','));
    // insert(...).second is true only the first time a name is seen, so a family listed once per
    // style enters the result once and the order stays that of the first sightings.
    if (!line.empty() && seen.insert(line).second) out.push_back(line);
  }
  return out;
}

// The rows by their definition: trimmed of spaces (here ASCII and U+00A0, U+3000), A to Z
// lowered, substring search.
std::vector<RecentRow> expectedRecentRows(const std::vector<std::string>& items,
                                          const std::vector<std::string>& recent,
                                          std::string query) {
  // Works on bytes and changes only A to Z. The bytes of a multi-byte UTF-8 letter are all above
  // 127, so an accented letter matches only in the same case.
  const auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  };
  // Repeats until a whole pass removes nothing, since kinds of space can be mixed. For "\t z" the
  // first pass removes the tab, the second the space now in front, and the third ends the loop.
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    // Strings instead of characters, because in UTF-8 U+00A0 takes two bytes and U+3000 three, and
    // each must be removed whole.
    for (const std::string sp : {" ", "\t", "\xC2\xA0", "\xE3\x80\x80"}) {
      if (query.starts_with(sp)) query.erase(0, sp.size()), trimmed = true;
      if (query.ends_with(sp)) query.erase(query.size() - sp.size()), trimmed = true;
    }
  }
  const std::string q = lower(query);
  // An empty query is found at position 0 of any string, so it matches all rows.
  const auto matches = [&](const std::string& s) { return lower(s).find(q) != std::string::npos; };
  std::vector<RecentRow> out;
  // Recent entries keep their own order, and one that is not among the items is dropped even if it
  // matches the query.
  for (const std::string& r : recent)
    if (matches(r) && std::count(items.begin(), items.end(), r) > 0) out.push_back({r, 1});
  // Both headings depend on at least one recent match. Items Oak and Ash with recent Ash and an
  // empty query give Recently used, Ash, All, Oak, Ash; the query "o" gives just Oak, with no
  // heading.
  if (!out.empty()) {
    out.insert(out.begin(), {"Recently used", 0});
    out.push_back({"All", 0});
  }
  // An item already shown as recent is listed again here, in the order of the items.
  for (const std::string& a : items)
    if (matches(a)) out.push_back({a, 2});
  return out;
}

TEST(RecentRows, MatchTheirDefinitionOverTheInstalledFamilies) {
  const std::vector<std::string> families = installedFamilies();
  // With four families the indexes used below, size / 2, 0, size - 1 and 1, are 2, 0, 3 and 1, all
  // different. With three, the first and last would both be 1.
  ASSERT_GE(families.size(), 4u);
  const std::vector<std::string> recent = {families[families.size() / 2], "Not Installed Sans",
                                           families[0], families[families.size() - 1], families[1]};
  // The queries mix letter cases, surrounding spaces, a non-ASCII letter and text unlikely to
  // match. "SANS" and "not " also match the uninstalled recent name, which must stay out of the
  // rows. The last one is cut from a real family, so it does not depend on which fonts the machine
  // has.
  const std::vector<std::string> queries = {"",
                                            "a",
                                            "A",
                                            "  s ",
                                            "SANS",
                                            "sAnS ",
                                            "e",
                                            "DeJa",
                                            "mono",
                                            "\t z",
                                            "\xC3\xA9",
                                            "o",
                                            "\xC2\xA0li\xC2\xA0",
                                            "noto",
                                            "not ",
                                            "serif",
                                            "Q",
                                            "\xE3\x80\x80r",
                                            "xyzzy",
                                            families[1].substr(0, 3)};
  ASSERT_EQ(queries.size(), 20u);
  for (const std::string& q : queries) {
    const std::vector<RecentRow> got = buildRecentRows(families, recent, q);
    const std::vector<RecentRow> want = expectedRecentRows(families, recent, q);
    // Stops the test on a difference in length, because the loop below reads want by the indexes
    // of got.
    ASSERT_EQ(got.size(), want.size()) << "query \"" << q << "\"";
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, want[i].text) << q << " row " << i;
      EXPECT_EQ(got[i].kind, want[i].kind) << q << " row " << i;
    }
    EXPECT_TRUE(std::none_of(got.begin(), got.end(),
                             [](const RecentRow& r) { return r.text == "Not Installed Sans"; }));
  }
  // With no recent entries there are no headings.
  const std::vector<RecentRow> plain = buildRecentRows(families, {}, "");
  EXPECT_EQ(plain.size(), families.size());
  EXPECT_TRUE(
      std::all_of(plain.begin(), plain.end(), [](const RecentRow& r) { return r.kind == 2; }));
}

TEST(RecentRows, TheSourceMarksTheCurrentItemUnderBothHeadings) {
  // Ash stands at 1 and 3 on purpose. Rows are tied to items by text: each Ash row gets index 1,
  // the first place of that name, and each is marked current. Headings have index -1 and are never
  // current.
  const RecentRowsEnv env{{"Oak", "Ash", "Elm", "Ash"}, {"Elm", "Ash"}, "Ash"};
  const std::vector<ComboRow> rows = recentRowsSource("", env);
  std::vector<std::string> texts;
  std::vector<std::int64_t> indexes;
  std::vector<bool> current;
  for (const ComboRow& r : rows) {
    texts.push_back(r.text);
    indexes.push_back(r.index);
    current.push_back(r.current);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Recently used", "Elm", "Ash", "All", "Oak", "Ash",
                                             "Elm", "Ash"}));
  EXPECT_EQ(indexes, (std::vector<std::int64_t>{-1, 2, 1, -1, 0, 1, 2, 1}));
  EXPECT_EQ(current, (std::vector<bool>{false, false, true, false, false, true, false, true}));
}

// Choosing under "Recently used" and under "All" sets the same text; choosing the current one
// changes nothing.
TEST(RecentRows, ChoosingUnderEitherHeadingGivesTheSameItem) {
  UiDriver& d = UiDriver::get();
  const std::vector<std::string> items = {"Oak", "Ash", "Elm", "Birch"};
  const std::vector<std::string> recent = {"Elm", "Oak"};
  // Rows: Recently used, Elm, Oak, All, Oak, Ash, Elm, Birch.
  struct Case {
    int row;
    bool changes;
  };
  for (const Case c : {Case{1, true}, Case{6, true}, Case{2, false}, Case{4, false}}) {
    UiContext& ctx = d.setUp(320, 400);
    (void)ctx;
    // Declared outside the frame function because the widget reads and writes them from one frame
    // to the next.
    std::string current = "Oak", search, highlighted;
    std::vector<bool> results;
    UiScript script;
    // Headings take up a row too, so Elm under "All" is row 6: two headings, two recent entries,
    // then Oak and Ash come before it. The sum is the popup's top at 36, the search field's part
    // of 8 + rowPx, 2 px, and the middle of the row.
    const double rowY = 36 + 8 + rowPx(ctx) + 2 + c.row * boxPx(ctx) + boxPx(ctx) / 2;
    script.click(20, 20).next().click(60, rowY).next();
    d.run(script, [&](UiContext& u, int) {
      results.push_back(recentSearchCombo(u, widgetId(u, "font"), current, items, recent, search,
                                          {10, 10, 160, 24}, highlighted, "Type to search fonts"));
    });
    EXPECT_EQ(current, c.changes ? "Elm" : "Oak") << c.row;
    // Counted over the whole run: a choice is reported in exactly one frame, and choosing the
    // current Oak in none, though the list closes either way.
    EXPECT_EQ(std::count(results.begin(), results.end(), true), c.changes ? 1 : 0);
    EXPECT_FALSE(isPopupOpen(ctx, widgetId(ctx, "font")));
  }
}

}  // namespace
}  // namespace torlen
