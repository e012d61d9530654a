// Numeric fields on real frames in a window (the UI driver): typed expressions stored and
// shown, refusals with their reason, step keys, the wheel over a scroll area, typedValue, the
// integer field and the text field's editing keys inside a numeric field.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiPicture;
using test::UiScript;

constexpr std::uint8_t kFieldCtrl = keyModCtrl, kFieldShift = keyModShift;
constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

// One field at (20, 20), 200 x 24, over value; what each frame returned.
struct NumberFrame {
  std::string label = "depth";
  double value = 10, min = -1e9, max = 1e9, step = 1;
  int decimals = 2;
  std::string suffix;
  bool inches = false, disabled = false;
  UiRect rect{20, 20, 200, 24};
  NamedValues names;
  std::vector<bool> changes;
  std::function<void(UiContext&)> after;
  void operator()(UiContext& c, int) {
    c.exprNames = names;
    changes.push_back(numberFieldAt(c, widgetId(c, label), value, rect, min, max, step, decimals,
                                    suffix, inches, disabled));
    if (after) after(c);
  }
  WidgetId id(UiContext& c) const { return widgetId(c, label); }
};

// Clicks into the field, replaces its text with typed and presses Enter a frame later (keys
// are handled before the typed text of their frame).
UiScript typeIntoField(const UiRect& r, std::string_view typed) {
  UiScript s;
  s.click(r.x + r.w / 2, r.y + r.h / 2).next().keyPress(keyA, kFieldCtrl).type(typed).next();
  s.keyPress(keyEnter).next();
  return s;
}

// The pixels of a plain text field showing text in the same place, with the mouse where it is.
UiPicture fieldShowing(UiDriver& d, const UiRect& rect, std::string text) {
  return d.run(UiScript(),
               [&](UiContext& c, int) { textField(c, widgetId(c, "reference"), text, rect); });
}

// Pixels that differ inside the field, its border left out.
int differingInside(const UiPicture& a, const UiPicture& b, const UiRect& rect) {
  int n = 0;
  for (int y = static_cast<int>(rect.y) + 3; y < rect.y + rect.h - 3; ++y)
    for (int x = static_cast<int>(rect.x) + 3; x < rect.x + rect.w - 3; ++x) {
      const test::Rgba p = a.at(x, y), q = b.at(x, y);
      n += std::abs(p.r - q.r) > 2 || std::abs(p.g - q.g) > 2 || std::abs(p.b - q.b) > 2;
    }
  return n;
}

struct TypedCase {
  const char* typed;
  bool inches;
  double before, min, max;
  int decimals;
  double stored;
  const char* shown;
};

TEST(NumberField, TypedTextsAreStoredClampedAndShown) {
  UiDriver& d = UiDriver::get();
  d.setUp(240, 64);
  const TypedCase cases[] = {
      {"1/4in", false, 10, 0, 1000, 2, 6.35, "6.35"},
      {"25.4mm", true, 10, 0, 1000, 3, 1, "1"},
      {"1' + 6\"", false, 10, 0, 1000, 2, 457.2, "457.2"},
      {"2*(3+4)", false, 10, 0, 1000, 2, 14, "14"},
      {"x/2", false, 10, 0, 1000, 2, 150, "150"},
      {"x", true, 10, 0, 1000, 2, 300 / 25.4, "11.811"},  // names hold millimetres
      {"=+0.5", false, 10, 0, 1000, 2, 10.5, "10.5"},
      {"=*3", false, 10, 0, 1000, 2, 30, "30"},
      {"10 + 10%", false, 10, 0, 1000, 2, 11, "11"},
      {"1/3", false, 10, 0, 1000, 2, 1.0 / 3, "0.3333"},  // never fewer than 4 decimals shown
      {"1/3", false, 10, 0, 1000, 6, 1.0 / 3, "0.333333"},
      {"5000", false, 10, 0, 1000, 2, 1000, "1000"},  // clamped to max
      {"0", false, 10, 1, 100000, 2, 1, "1"},         // and to min
      {"3", false, 10, 5, 2, 2, 5, "5"},              // min above max pins at min
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.typed);
    NumberFrame f;
    f.value = c.before;
    f.min = c.min;
    f.max = c.max;
    f.decimals = c.decimals;
    f.inches = c.inches;
    f.names = {{"x", 300}, {"y", 200}, {"z", 18}};
    d.setUp(240, 64);
    const UiPicture got = d.run(typeIntoField(f.rect, c.typed), std::ref(f));
    EXPECT_NEAR(f.value, c.stored, 1e-12 * std::max(1.0, c.stored));
    EXPECT_TRUE(f.changes.back() || f.changes.end()[-2]);
    EXPECT_EQ(differingInside(got, fieldShowing(d, f.rect, c.shown), f.rect), 0) << c.shown;
  }
}

// An Enter on the text as shown keeps the exact value; an evaluated text equal to the value
// reports no change.
TEST(NumberField, UneditedCommitsChangeNothing) {
  UiDriver& d = UiDriver::get();
  d.setUp(240, 64);
  NumberFrame f;
  f.value = 1.0 / 3;
  UiScript s;
  s.click(120, 32).next().keyPress(keyEnter).next();
  d.run(s, std::ref(f));
  EXPECT_EQ(f.value, 1.0 / 3);
  f.value = 2;
  f.changes.clear();
  d.run(typeIntoField(f.rect, "=*1"), std::ref(f));
  EXPECT_EQ(f.value, 2);
  for (const bool changed : f.changes) EXPECT_FALSE(changed);
}

// A refused text leaves the value, draws the warning border, names the reason in the tooltip
// and the trail, until 4 s pass or the next edit starts.
TEST(NumberField, ARefusalShowsWhy) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 100);  // room for the tooltip below the field
  resetUiTrail();
  NumberFrame f;
  const UiRect band{f.rect.x - 2, f.rect.y - 2, f.rect.w + 4, f.rect.h + 4};
  const Color warning = themeColor(ctx.theme, 30);
  UiScript s = typeIntoField(f.rect, "5/0");
  s.wait(0.5);
  const UiPicture refused = d.run(s, std::ref(f));
  EXPECT_EQ(f.value, 10);
  EXPECT_GT(refused.count(warning, band, 40), 300);
  EXPECT_EQ(ctx.tooltipShown, "division by zero");
  ASSERT_FALSE(uiTrail().empty());
  EXPECT_EQ(uiTrail().back(), "Not a number: division by zero");
  EXPECT_EQ(differingInside(refused, fieldShowing(d, f.rect, "10"), f.rect), 0)
      << "the old value's text is back";

  UiScript later;
  later.wait(3.6);
  EXPECT_EQ(d.run(later, std::ref(f)).count(warning, band, 40), 0) << "gone after 4 s";

  d.run(typeIntoField(f.rect, "2 3"), std::ref(f));
  EXPECT_EQ(uiTrail().back(), "Not a number: unexpected '3' after the number");
  UiScript edit;
  edit.click(60, 32).next();
  const UiPicture editing = d.run(edit, std::ref(f));
  EXPECT_EQ(editing.count(warning, band, 40), 0) << "gone when the next edit starts";
  EXPECT_TRUE(textFieldState(ctx, f.id(ctx))->refusal.empty());
}

// Up, Shift+Up, Ctrl+Up and Down step a focused field; none reaches the text field or a later
// widget. Without the focus the keys do nothing here and stay for others.
TEST(NumberField, StepKeysMoveAFocusedValue) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  NumberFrame f;
  f.max = 25;
  std::vector<double> values;
  bool keysLeft = false;
  f.after = [&](UiContext& c) {
    values.push_back(f.value);
    keysLeft = keysLeft || keyPressed(c, keyUp, 0, false) || keyPressed(c, keyDown, 0, false);
  };
  UiScript s;
  s.click(120, 32).next().keyPress(keyUp).next().keyPress(keyUp, kFieldShift).next();
  s.keyPress(keyUp, kFieldCtrl).next().keyPress(keyUp, kFieldCtrl | kFieldShift).next();
  s.keyPress(keyDown).keyPress(keyUp, kFieldShift).next();
  d.run(s, std::ref(f));
  EXPECT_EQ(values, (std::vector<double>{10, 10, 11, 21, 21.1, 21.200000000000003, 25, 25}));
  EXPECT_FALSE(keysLeft);
  const TextFieldState& st = *textFieldState(ctx, f.id(ctx));
  EXPECT_EQ(st.buffer, "25");
  EXPECT_EQ(st.anchor, 0);
  EXPECT_EQ(st.caret, 2);

  UiScript away;
  away.click(120, 58).next().keyPress(keyUp).next();
  d.run(away, std::ref(f));
  EXPECT_EQ(f.value, 25);
  EXPECT_TRUE(keysLeft);
}

// The wheel over the focused field steps it and the scroll area under it stays; over a field
// without the focus the area scrolls.
TEST(NumberField, TheWheelStepsAFocusedFieldOnly) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 100);
  double value = 5;
  const auto pane = [&](UiContext& c, int) {
    beginScroll(c, "pane", {0, 0, 240, 100}, transparentColor, false);
    numberField(c, "depth", value, 0, 100, 0.5, 2, "mm", 200);
    nextRect(c, 400, 0);
    endScroll(c, "pane");
  };
  const WidgetId scroll = widgetId(ctx, "scrollpane");
  UiScript s;
  // Towards the user: the area would scroll down, the value steps down.
  s.click(100, 12).next().wheelAt(100, 12, -2).next();
  d.run(s, pane);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(scrollState(ctx, scroll)->offset, 0);
  UiScript unfocused;
  unfocused.click(100, 80).next().wheelAt(100, 12, -1).next();
  d.run(unfocused, pane);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(scrollState(ctx, scroll)->offset, 40);
}

TEST(NumberField, TypedValueFollowsTheText) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  NumberFrame f;
  std::vector<std::optional<double>> seen;
  f.after = [&](UiContext& c) { seen.push_back(typedValue(c, f.id(c), f.value, false)); };
  d.run(UiScript(), std::ref(f));
  EXPECT_EQ(seen.back(), std::nullopt) << "not focused";
  UiScript s;
  s.click(120, 32).next().keyPress(keyA, kFieldCtrl).type("1").next().type("2").next();
  s.type("+").next().type("3");
  seen.clear();
  d.run(s, std::ref(f));
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(std::vector(seen.end() - 3, seen.end()),
            (std::vector<std::optional<double>>{12, std::nullopt, 15}));
  EXPECT_EQ(f.value, 10) << "nothing is stored while typing";
  EXPECT_EQ(typedValue(ctx, widgetId(ctx, "other"), 0, false), std::nullopt);
}

struct IntCase {
  const char* typed;
  std::int64_t before, min, max, stored;
};

TEST(NumberField, IntegersRoundHalfAwayFromZeroAndSaturate) {
  UiDriver& d = UiDriver::get();
  d.setUp(240, 64);
  constexpr std::int64_t kLow = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<std::int64_t>::max();
  const IntCase cases[] = {
      {"2.5", 0, -10, 10, 3},      {"-2.5", 0, -10, 10, -3},
      {"2.49", 0, -10, 10, 2},     {"1e12", 0, kLow, kHigh, 1000000000000},
      {"1e13", 5, kLow, kHigh, 5},  // beyond what a typed value may be
      {"12", 0, 0, 10, 10},        {"4", 0, 7, 3, 7},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.typed);
    std::int64_t value = c.before;
    const auto frame = [&](UiContext& ui, int) {
      beginArea(ui, {20, 20, 200, 40});
      intField(ui, "count", value, c.min, c.max, 200);
      endArea(ui);
    };
    d.setUp(240, 64);
    d.run(typeIntoField({20, 20, 200, 24}, c.typed), frame);
    EXPECT_EQ(value, c.stored);
  }
  // Steps past the ends of int64 (2^63 as a double) saturate; Up at the top stays there.
  std::int64_t ends = 0;
  const auto frame = [&](UiContext& ui, int) {
    beginArea(ui, {20, 20, 200, 40});
    intField(ui, "count", ends, kLow, kHigh, 200);
    endArea(ui);
  };
  UiScript far;
  far.click(120, 32).next().wheelAt(120, 32, 1e30).next();
  d.run(far, frame);
  EXPECT_EQ(ends, kHigh);
  UiScript up;
  up.keyPress(keyUp).next().keyPress(keyUp, kFieldShift).next();
  d.run(up, frame);
  EXPECT_EQ(ends, kHigh);
  UiScript back;
  back.wheelAt(120, 32, -1e30).next();
  d.run(back, frame);
  EXPECT_EQ(ends, kLow);
}

// A NaN value shows an empty field, steps nowhere and is replaced by a typed number.
TEST(NumberField, ANaNValueIsNeverStored) {
  UiDriver& d = UiDriver::get();
  d.setUp(240, 64);
  NumberFrame f;
  f.value = kNoNumber;
  UiScript s;
  s.click(120, 32).next().keyPress(keyUp).wheelAt(120, 32, 1).next().keyPress(keyEscape).next();
  const UiPicture shown = d.run(s, std::ref(f));
  EXPECT_TRUE(std::isnan(f.value));
  EXPECT_EQ(differingInside(shown, fieldShowing(d, f.rect, ""), f.rect), 0);
  d.run(typeIntoField(f.rect, "7"), std::ref(f));
  EXPECT_EQ(f.value, 7);
}

// The text field's Linux habits hold in a numeric field: word moves, word deletion, Shift
// extending, Ctrl+Z back to the text the edit began with, Ctrl+Shift+Z and Ctrl+Y redo.
TEST(NumberField, TextEditingKeysWork) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  NumberFrame f;
  std::vector<std::string> buffers;
  f.after = [&](UiContext& c) { buffers.push_back(textFieldState(c, f.id(c))->buffer); };
  UiScript s;
  s.click(120, 32).next().keyPress(keyEnd).type(" + 12.5mm").next();
  s.keyPress(keyBackspace, kFieldCtrl).next();                          // "10 + "
  s.keyPress(keyLeft, kFieldCtrl | kFieldShift).type("4").next();       // "4"
  s.keyPress(keyZ, kFieldCtrl).next();                                  // "10"
  s.keyPress(keyZ, kFieldCtrl | kFieldShift).next();                    // "4"
  s.keyPress(keyHome).keyPress(keyRight, kFieldCtrl).type("0").next();  // "40"
  s.keyPress(keyZ, kFieldCtrl).next().keyPress(keyY, kFieldCtrl);
  d.run(s, std::ref(f));
  ASSERT_GE(buffers.size(), 9u);
  EXPECT_EQ(std::vector(buffers.end() - 8, buffers.end()),
            (std::vector<std::string>{"10 + 12.5mm", "10 + ", "4", "10", "4", "40", "10", "40"}));
  UiScript last;
  last.keyPress(keyEnd).type("+2*3").next().keyPress(keyHome).keyPress(keyDelete, kFieldCtrl);
  last.next().keyPress(keyEnter).next();
  d.run(last, std::ref(f));
  EXPECT_EQ(f.value, 6) << "Ctrl+Delete took 40 and the sign after it";
  EXPECT_EQ(ctx.focusId, 0u);
}

// A row puts the label in its column and the field in the rest, and notes where the field is;
// a disabled row's field takes no click.
TEST(NumberField, RowsNoteTheirFieldAndDisabledRowsTakeNoClick) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 64);
  double depth = 3, feed = 1000;
  const auto rows = [&](UiContext& c, int) {
    beginArea(c, {10, 4, 280, 60});
    numberRow(c, "Depth", depth, 0, 50, 0.1, 2, "mm");
    numberRow(c, "Feed", feed, 0, 5000, 10, 0, "mm/min", 80, false, true);
    endArea(c);
  };
  UiScript s;
  s.click(250, 46).next().keyPress(keyUp).next();
  const UiPicture pic = d.run(s, rows);
  const double row = rowPx(ctx), gap = gapPx(ctx);
  const UiRect depthRect = ctx.fieldRects.at("Depth");
  EXPECT_EQ(depthRect.x, 10 + 110 + gap);
  EXPECT_EQ(depthRect.w, 280 - 110 - gap);
  EXPECT_EQ(depthRect.y, 4);
  const UiRect feedRect = ctx.fieldRects.at("Feed");
  EXPECT_EQ(feedRect.x, 10 + 80 + gap);
  EXPECT_EQ(feedRect.y, 4 + row + gap);
  EXPECT_EQ(feed, 1000);
  EXPECT_EQ(ctx.focusId, 0u) << "the disabled field took no click";
  // The disabled label is dimmed: none of its pixels are in the text colour.
  const UiRect feedLabel{10, feedRect.y, 70, row};
  EXPECT_EQ(pic.count(ctx.theme.textColor, feedLabel, 10), 0);
  EXPECT_GT(pic.count(ctx.theme.textColor, {10, 4, 70, row}, 10), 0);
}

}  // namespace
}  // namespace torlen
