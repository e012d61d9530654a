// The searchable drop-down on real frames in a window (the UI driver): the focused search
// field, keys over the rows, the mouse against the keyboard, Enter, the list's place and size,
// rows drawn in their own font.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// Plays mouse and key scripts against the searchable drop-down and compares what it highlighted,
// chose and asked for. The row helpers build the lists, a SearchFrame feeds them to the widget
// once per frame and records the results, and the tests read those records by frame number.
// rowMiddle turns a row number, headings included, into a pointer position for a field at its
// default place. Tests of the keyboard first move the pointer off the list, since a row under a
// moving mouse takes the highlight.
ComboRow headingRow(std::string text) { return {std::move(text), kRowHeading, -1, false}; }
// The index is what a choice reports and is independent of the row's place in the list, so tests
// can make the two differ.
ComboRow itemRow(std::string text, std::int64_t index, bool current = false) {
  return {std::move(text), kRowItem, index, current};
}

// A searchable list over fixed rows (or a source of the test's), with what each frame saw.
struct SearchFrame {
  std::vector<ComboRow> rows;
  // When set, it replaces the fixed rows, and queries then stays empty, as only the fixed source
  // records them.
  RowSource source;
  UiRect field{10, 10, 160, 24};
  double minWidth = 130;
  // Not empty at the start, so that a test can see opening the list clear it.
  std::string searchText = "start";
  std::vector<std::string> queries, highlights;
  std::vector<std::int64_t> choices;
  std::vector<bool> open;
  std::int64_t lastChosen = -1;
  RowFontSource fonts;
  void operator()(UiContext& c, int) {
    const WidgetId id = widgetId(c, "search");
    // Returns the same rows for any query: the test decides what is listed, and only the text
    // asked for is recorded.
    const RowSource fixed = [this](std::string_view q) {
      queries.emplace_back(q);
      return rows;
    };
    std::int64_t chosen = -1;
    // Set afresh each frame, so the widget must write the highlight itself, even an empty one
    // while closed; otherwise "stale" would show up in the records.
    std::string highlighted = "stale";
    if (searchComboAt(c, id, "Current", source ? source : fixed, searchText, field, chosen,
                      highlighted, "Type to search", false, minWidth, true, fonts, false)) {
      choices.push_back(chosen);
      lastChosen = chosen;
    }
    highlights.push_back(highlighted);
    open.push_back(isPopupOpen(c, id));
  }
};

// The list's row k: rows start 2 px below the list, which is 8 + rowPx below the popup's top.
double rowMiddle(const UiContext& ctx, int k) {
  return 36 + 8 + rowPx(ctx) + 2 + k * boxPx(ctx) + boxPx(ctx) / 2;
}

TEST(SearchCombo, OpeningEmptiesTheSearchAndTypingFiltersAtOnce) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 400);
  SearchFrame f;
  f.rows = {itemRow("Oak", 0), itemRow("Ash", 1)};
  UiScript script;
  script.click(20, 20).next().type("oa").next().next();
  d.run(script, std::ref(f));
  // The typed "oa" reaches the source, as the last query below shows, but is not written to
  // searchText while the list is open. The first query is empty, so "start" was cleared before any
  // rows were asked for.
  EXPECT_EQ(f.searchText, "");
  ASSERT_FALSE(f.queries.empty());
  EXPECT_EQ(f.queries.front(), "");
  EXPECT_EQ(f.queries.back(), "oa");
  // The search field has an id of its own, made from the low 31 bits of the drop-down's id.
  EXPECT_TRUE(hasFocus(ctx, widgetIdNum(ctx, "cmbsearch", widgetId(ctx, "search") & 0x7FFFFFFF)));
  EXPECT_EQ(f.highlights.back(), "");
  EXPECT_EQ(f.highlights.front(), "") << "empty while closed";
}

TEST(SearchCombo, UpAndDownMoveOverItemsSkippingHeadingsAndStopAtTheEnds) {
  UiDriver& d = UiDriver::get();
  struct Case {
    std::vector<KeyCode> keys;
    std::string highlighted;
  };
  // From no highlight Down takes the first item, passing the heading Hard, while Up does nothing.
  // Up from Oak stays there, as only a heading is above it. The third Down passes Soft to reach
  // Elm, and more of them stay on it.
  const Case cases[] = {
      {{keyDown}, "Oak"},
      {{keyUp}, ""},
      {{keyDown, keyUp}, "Oak"},
      {{keyDown, keyDown}, "Ash"},
      {{keyDown, keyDown, keyDown}, "Elm"},
      {{keyDown, keyDown, keyDown, keyDown, keyDown}, "Elm"},
      {{keyDown, keyDown, keyDown, keyUp}, "Ash"},
  };
  for (const Case& c : cases) {
    UiContext& ctx = d.setUp(300, 400);
    (void)ctx;
    SearchFrame f;
    f.rows = {headingRow("Hard"), itemRow("Oak", 0), itemRow("Ash", 1), headingRow("Soft"),
              itemRow("Elm", 2)};
    UiScript script;
    script.click(20, 20).next().moveTo(290, 390).next();
    for (const KeyCode k : c.keys) script.keyPress(k).next();
    d.run(script, std::ref(f));
    EXPECT_EQ(f.highlights.back(), c.highlighted) << c.keys.size();
    const TextFieldState& st =
        *textFieldState(ctx, widgetIdNum(ctx, "cmbsearch", widgetId(ctx, "search") & 0x7FFFFFFF));
    // The arrow keys must serve the rows alone and leave the search field as it was.
    EXPECT_EQ(st.caret, 0);
    EXPECT_EQ(st.buffer, "");
  }
}

TEST(SearchCombo, AMouseAtRestLeavesTheHighlightToTheKeyboard) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 400);
  SearchFrame f;
  f.rows = {itemRow("Oak", 0), itemRow("Ash", 1), itemRow("Elm", 2)};
  UiScript script;
  script.click(20, 20).next().moveTo(40, rowMiddle(ctx, 2));
  // The number of the frame that has the move, for looking up its highlight after the run.
  const int hovered = script.frames() - 1;
  script.next().keyPress(keyDown).next().next(2);
  const int keyed = script.frames() - 1;
  // Moving the mouse again gives it back the highlight it had lost to the keyboard.
  script.next().moveTo(40, rowMiddle(ctx, 1)).next();
  d.run(script, std::ref(f));
  EXPECT_EQ(f.highlights[hovered], "Elm");
  EXPECT_EQ(f.highlights[keyed], "Elm") << "Down at the last item keeps it";
  EXPECT_EQ(f.highlights.back(), "Ash");
  // Down from a mouse highlight, with the mouse resting on the row it left.
  closePopup(ctx);
  SearchFrame g;
  g.rows = f.rows;
  UiScript rest;
  // The pointer stays on Oak for several frames after Down. If resting there counted as hovering,
  // the highlight would fall back from Ash to Oak.
  rest.click(20, 20).next().moveTo(40, rowMiddle(ctx, 0)).next().keyPress(keyDown).next().next(3);
  d.run(rest, std::ref(g));
  EXPECT_EQ(g.highlights.back(), "Ash");
}

TEST(SearchCombo, EnterChoosesTheHighlightElseTheFirstItemElseNothing) {
  UiDriver& d = UiDriver::get();
  // The indexes start at 10 so that they differ from the row numbers: returning a row's place
  // instead of its index would fail the test.
  const std::vector<ComboRow> rows = {headingRow("Woods"), itemRow("Oak", 10), itemRow("Ash", 11),
                                      itemRow("Elm", 12)};
  struct Case {
    std::vector<ComboRow> rows;
    int downs;
    std::int64_t chosen;
  };
  // Two Downs choose Ash, and none chooses Oak, the first row that is not a heading. An empty
  // list, or one with just a heading, has nothing to choose, yet Enter still closes it.
  const Case cases[] = {{rows, 2, 11}, {rows, 0, 10}, {{}, 0, -1}, {{headingRow("All")}, 1, -1}};
  for (const Case& c : cases) {
    UiContext& ctx = d.setUp(300, 400);
    (void)ctx;
    SearchFrame f;
    f.rows = c.rows;
    UiScript script;
    script.click(20, 20).next().moveTo(290, 390).next();
    for (int i = 0; i < c.downs; ++i) script.keyPress(keyDown).next();
    // After the last next(), frames() - 1 is the frame Enter goes into, so this is the one before
    // it, when the list must still be open.
    const int before = script.frames() - 2;
    script.keyPress(keyEnter).next().next();
    const auto& pic = d.run(script, std::ref(f));
    EXPECT_TRUE(f.open[before]);
    EXPECT_FALSE(f.open.back());
    EXPECT_EQ(f.lastChosen, c.chosen);
    EXPECT_EQ(f.choices.size(), c.chosen >= 0 ? 1u : 0u);
    EXPECT_EQ(f.highlights.back(), "");
    if (c.rows.empty()) {
      // "No match" was drawn in the frame before Enter; draw it again to probe it.
      UiContext& ctx = d.setUp(300, 400);
      (void)ctx;
      SearchFrame g;
      UiScript open;
      open.click(20, 20).next().moveTo(290, 390).next();
      const auto& shown = d.run(open, std::ref(g));
      EXPECT_GT(shown.count(ctx.theme.dimTextColor, {19, rowMiddle(ctx, 0) - 8, 80, 16}, 60), 3);
    }
    (void)pic;
  }
}

// Typing can turn the highlighted row into a heading: Enter then takes the first item.
TEST(SearchCombo, AHighlightThatBecameAHeadingIsDropped) {
  UiDriver& d = UiDriver::get();
  d.setUp(300, 400);
  SearchFrame f;
  f.source = [](std::string_view q) {
    if (q.empty()) return std::vector<ComboRow>{itemRow("Oak", 0), itemRow("Ash", 1)};
    // Two headings, so that rows 0 and 1, both items before typing, are headings afterwards. Enter
    // must then skip to row 2, which is Ash with index 1.
    return std::vector<ComboRow>{headingRow("Found"), headingRow("Also"), itemRow("Ash", 1)};
  };
  UiScript script;
  script.click(20, 20).next().moveTo(290, 390).next().keyPress(keyDown).keyPress(keyDown).next();
  script.type("a").next().keyPress(keyEnter).next();
  d.run(script, std::ref(f));
  EXPECT_EQ(f.choices, std::vector<std::int64_t>{1});
}

// A fast typist on a slow frame: the name and Enter arrive in one frame, before the rows drawn
// in it were filtered by the name. Enter takes the first match of the name.
TEST(SearchCombo, EnterTypedWithTheNameTakesItsFirstMatch) {
  UiDriver& d = UiDriver::get();
  d.setUp(300, 400);
  SearchFrame f;
  f.source = [](std::string_view q) {
    // The first unfiltered row has index -1, so an Enter answered from the old rows would give -1
    // or no choice instead of 1 for End Mill.
    std::vector<ComboRow> all = {itemRow("Pick a tool", -1), itemRow("Ball Nose 6mm", 0),
                                 itemRow("End Mill 6mm", 1)};
    if (q.empty()) return all;
    std::erase_if(all, [q](const ComboRow& r) { return r.text.find(q) == std::string::npos; });
    return all;
  };
  UiScript script;
  script.click(20, 20).next().moveTo(290, 390).next().type("End").keyPress(keyEnter).next().next();
  d.run(script, std::ref(f));
  EXPECT_EQ(f.choices, std::vector<std::int64_t>{1});
}

TEST(SearchCombo, ThirtyRowsOpenCentredOnTheCurrentOne) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 500);
  const double rowH = boxPx(ctx);
  for (const int current : {20, 2, 29}) {
    UiContext& ctx = d.setUp(300, 500);
    (void)ctx;
    SearchFrame f;
    for (int i = 0; i < 30; ++i)
      f.rows.push_back(itemRow("Sheet " + std::to_string(i), i, i == current));
    UiScript script;
    script.click(20, 20).next().moveTo(290, 490).next();
    d.run(script, std::ref(f));
    // The list's height without 2 px at top and bottom. With 22 px rows it is 268 and the furthest
    // offset is 660 - 268 = 392. Row 20 gives 440 - 123 = 317, row 2 gives -79 and is raised to 0,
    // and row 29 gives 515 and is cut to 392.
    const double visible = 12 * rowH + 8 - 4;
    const double most = 30 * rowH - visible;
    EXPECT_DOUBLE_EQ(scrollState(ctx, widgetId(ctx, "search"))->offset,
                     std::clamp(current * rowH - (visible - rowH) / 2, 0.0, most));
    EXPECT_EQ(ctx.popupRect.h, 12 * rowH + 8 + rowPx(ctx) + 8);
  }
}

TEST(SearchCombo, ThreeRowsNeedNoScrollBar) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 500);
  const double rowH = boxPx(ctx);
  SearchFrame three;
  three.rows = {itemRow("A", 0), itemRow("B", 1), itemRow("C", 2)};
  UiScript script;
  script.click(20, 20).next();
  const auto& pic = d.run(script, std::ref(three));
  const UiRect p = ctx.popupRect;
  EXPECT_EQ(p.h, 3 * rowH + 8 + rowPx(ctx) + 8);
  // Looks near the list's bottom in the 10 px strip, 2 px from the right edge, where a bar would
  // be.
  EXPECT_EQ(pic.count(ctx.theme.trackColor, {p.x + p.w - 12, p.y + p.h - 30, 10, 20}, 2), 0);
}

TEST(SearchCombo, TheListKeepsInsideANarrowWindow) {
  UiDriver& d = UiDriver::get();
  struct Case {
    int windowW;
    double fieldX, minWidth;
    double x, w;
  };
  // In the first case 300 + 220 passes the 400 px window, so the list moves left to 178. In the
  // second even the minimum width is too much, and the list shrinks to 200 - 2 - 2 = 196.
  const Case cases[] = {{400, 300, 220, 400 - 2 - 220, 220}, {200, 10, 300, 2, 196}};
  for (const Case& c : cases) {
    UiContext& ctx = d.setUp(c.windowW, 300);
    SearchFrame f;
    f.rows = {itemRow("Oak", 0)};
    f.field = {c.fieldX, 10, 80, 24};
    f.minWidth = c.minWidth;
    UiScript script;
    script.click(c.fieldX + 10, 20).next();
    d.run(script, std::ref(f));
    EXPECT_EQ(ctx.popupRect.x, c.x);
    EXPECT_EQ(ctx.popupRect.w, c.w);
  }
}

// Oracle: the driver's DejaVu Sans Bold atlas as the row font; its strokes are wider.
TEST(SearchCombo, RowsDrawInTheirOwnFontAndLongOnesAreCutWithATooltip) {
  UiDriver& d = UiDriver::get();
  const std::string longName = "Extra Condensed Display Semibold Italic Oblique Narrow";
  const GlyphAtlasPtr bold = d.setUp(300, 300).boldAtlas;
  std::vector<int> inkByFont;
  for (const bool withFonts : {false, true}) {
    UiContext& ctx = d.setUp(300, 300);
    (void)ctx;
    SearchFrame f;
    f.rows = {itemRow("Mmmm", 0), itemRow(longName, 1)};
    if (withFonts) f.fonts = [bold](std::string_view) { return bold; };
    UiScript script;
    // The pointer rests on the long row, which brings up its tooltip and keeps any hover colour
    // away from row 0, where the ink is counted.
    script.click(20, 20).next().moveTo(60, rowMiddle(ctx, 1)).next().wait(0.5).next();
    const auto& pic = d.run(script, std::ref(f));
    inkByFont.push_back(pic.count(ctx.theme.textColor, {19, rowMiddle(ctx, 0) - 8, 100, 16}, 40));
    EXPECT_EQ(ctx.tooltipShown, longName) << withFonts;
  }
  EXPECT_GT(inkByFont[1], inkByFont[0]);
  // drawItemPreview draws nothing without a font.
  UiContext& ctx = d.ctx();
  // No font can mean two things, a missing source here and a source that returns a null atlas
  // below, and both must give false.
  EXPECT_FALSE(drawItemPreview(ctx, "Oak", {0, 0, 50, 20}, ctx.theme.textColor, {}));
  EXPECT_FALSE(drawItemPreview(d.ctx(), "Oak", {0, 0, 50, 20}, d.ctx().theme.textColor,
                               [](std::string_view) { return GlyphAtlasPtr(); }));
}

}  // namespace
}  // namespace torlen
