#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/constants.h"
#include "ui/render/render_steps.h"

namespace torlen {
namespace {

std::vector<DashSpan> all(double len, double dash, double gap) {
  return dashSpans(len, dash, gap, -kInf, kInf);
}

void expectSpans(const std::vector<DashSpan>& got, const std::vector<DashSpan>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_DOUBLE_EQ(got[k].from, want[k].from) << k;
    EXPECT_DOUBLE_EQ(got[k].to, want[k].to) << k;
  }
}

TEST(Dashes, LaidOutFromTheStart) {
  expectSpans(all(10, 3, 2), {{0, 3}, {5, 8}});
  expectSpans(all(10, 4, 2), {{0, 4}, {6, 10}});
  // A dash of length 0 is a dot; a gap of 0 runs the dashes together.
  expectSpans(all(4, 0, 2), {{0, 0}, {2, 2}});
  expectSpans(all(5, 2, 0), {{0, 2}, {2, 4}, {4, 5}});
}

TEST(Dashes, UnusableLengthsDrawTheSegmentOnce) {
  for (const auto& [dash, gap] : std::vector<std::pair<double, double>>{
           {0, 0}, {-1, 2}, {2, -1}, {kNaN, 1}, {1, kNaN}, {kInf, 1}}) {
    expectSpans(all(10, dash, gap), {{0, 10}});
  }
  EXPECT_TRUE(all(1e-10, 1, 1).empty());
  EXPECT_TRUE(all(kNaN, 1, 1).empty());
}

TEST(Dashes, OnlyTheDashesInViewAreListed) {
  // A ten-million-pixel edge with 100 pixels in view.
  const double len = 1e7;
  const std::vector<DashSpan> spans = dashSpans(len, 4, 2, 5'000'000, 5'000'100);
  ASSERT_FALSE(spans.empty());
  EXPECT_LE(spans.size(), 18u);
  EXPECT_LE(spans.front().from, 5'000'000.0);
  EXPECT_GE(spans.front().to, 5'000'000.0);
  EXPECT_GE(spans.back().to, 5'000'096.0);
  for (const DashSpan& s : spans) {
    // Still on the pattern that starts at 0.
    EXPECT_NEAR(std::fmod(s.from, 6), 0, 1e-6);
    EXPECT_NEAR(s.to - s.from, 4, 1e-6);
  }
  // In view from the start, the spans are exactly those of the whole layout.
  const std::vector<DashSpan> whole = all(100, 3, 2);
  std::vector<DashSpan> head(whole.begin(), whole.begin() + 4);
  expectSpans(dashSpans(100, 3, 2, 0, 17), head);
  EXPECT_TRUE(dashSpans(100, 3, 2, 200, 300).empty());
}

TEST(Dashes, PatternsTooFineToShowEndAsOneDash) {
  expectSpans(dashSpans(1e6, 1e-4, 1e-4, 10, 1e6), {{10, 1e6}});
  // Far along a huge segment a tiny dash no longer moves the position.
  const std::vector<DashSpan> spans = dashSpans(1e20, 1e-5, 1e-5, 1e19, 1e19);
  ASSERT_FALSE(spans.empty());
  EXPECT_LE(spans.size(), 3u);
}

TEST(Dashes, SegmentSpanInRect) {
  const UiRect rect{10, 10, 20, 20};
  const auto span = segmentSpanInRect({0, 20}, {100, 20}, rect);
  ASSERT_TRUE(span.has_value());
  EXPECT_DOUBLE_EQ(span->from, 10);
  EXPECT_DOUBLE_EQ(span->to, 30);
  const auto diagonal = segmentSpanInRect({0, 0}, {40, 40}, rect);
  ASSERT_TRUE(diagonal.has_value());
  EXPECT_NEAR(diagonal->from, 10 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(diagonal->to, 30 * std::sqrt(2.0), 1e-9);
  EXPECT_FALSE(segmentSpanInRect({0, 0}, {100, 0}, rect).has_value());
  EXPECT_FALSE(segmentSpanInRect({0, 0}, {5, 5}, rect).has_value());
  const auto inside = segmentSpanInRect({12, 12}, {15, 16}, rect);
  ASSERT_TRUE(inside.has_value());
  EXPECT_DOUBLE_EQ(inside->from, 0);
  EXPECT_DOUBLE_EQ(inside->to, 5);
}

}  // namespace
}  // namespace torlen
