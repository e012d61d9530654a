// UI text and labels against the atlas's own measuring, run the straightforward way (every
// candidate measured anew) as the reference for the one-pass forms.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../core/ui_frames.h"
#include "base/utf8.h"
#include "fonts/ttf/ttf.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::button;
using test::move;

// Checks text cutting, wrapping, labels and paragraph links against widths measured from the same
// glyph atlas at run time, so no expected width is stored as a number. TextFrames gives the
// context regular and bold DejaVu atlases read from fixed system paths; the tests need both font
// files there. The reference functions spell out the cutting and wrapping rules, and the library's
// results must equal theirs exactly. Each test builds its own TextFrames, so no UI state carries
// over. Input is fed before begin, and widgets run between beginArea and endArea.
struct TextFrames : test::UiFrames {
  TextFrames() : UiFrames(1, 800, 600) {
    ctx->regularAtlas =
        newGlyphAtlas(loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 512, {});
    ctx->boldAtlas = newGlyphAtlas(
        loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"), 512, {});
  }
  GlyphAtlas& regular() { return *ctx->regularAtlas; }
};

// Text exactly as wide as maxWidth stays whole. Otherwise the cut is the last code point boundary
// before the first overflow, and the ellipsis is returned even when it alone is too wide.
std::string referenceEllipsize(GlyphAtlas& a, std::string_view text, double maxWidth, double size) {
  if (maxWidth >= measureText(a, text, size)) return std::string(text);
  const double e = measureText(a, "\xE2\x80\xA6", size);
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    nextLenientCodePoint(text, i);
    // Prefix and ellipsis are measured apart and added, so any spacing adjustment between the two
    // is not counted.
    if (measureText(a, text.substr(0, i), size) + e > maxWidth) break;
    end = i;
  }
  return std::string(text.substr(0, end)) + "\xE2\x80\xA6";
}

// Newlines always split and single spaces may split. Each newline-separated piece yields at least
// one line, so empty text gives one empty line and a trailing newline adds another.
std::vector<std::string> referenceWrap(GlyphAtlas& a, const std::string& text, double maxWidth,
                                       double size) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    const std::string piece =
        text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string current;
    std::size_t w0 = 0;
    while (true) {
      const std::size_t sp = piece.find(' ', w0);
      const std::string word =
          piece.substr(w0, sp == std::string::npos ? std::string::npos : sp - w0);
      // An empty current takes the word without a space, which drops leading spaces: "  lead"
      // splits into "", "", "lead" and ends as "lead".
      const std::string candidate = current.empty() ? word : current + " " + word;
      std::string measured = candidate;
      // \x01 is measured as a space but never breaks a line. Only the copy is changed, so the
      // returned line keeps the byte.
      std::replace(measured.begin(), measured.end(), '\x01', ' ');
      // The empty check lets a word wider than maxWidth stand alone on its line instead of being
      // split.
      if (measureText(a, measured, size) <= maxWidth || current.empty()) {
        current = candidate;
      } else {
        lines.push_back(current);
        current = word;
      }
      if (sp == std::string::npos) break;
      w0 = sp + 1;
    }
    lines.push_back(current);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// The empty pool entry produces runs of spaces and blank lines, and the \x01 entry a space that
// must not break.
std::string randomText(std::mt19937& rng, int words) {
  static const char* pool[] = {"To",   "AVA", "Wa",        "caf\xc3\xa9", "\xe2\x82\xac",
                               "tool", "",    "path\x01x", "millimetre",  "V"};
  std::string out;
  for (int i = 0; i < words; ++i) {
    if (i) out += (rng() % 13 == 0) ? "\n" : " ";
    out += pool[rng() % 10];
  }
  return out;
}

TEST(UiText, EllipsizeCutsWhereMeasuringEachCandidateWould) {
  TextFrames f;
  const std::string text = "Caf\xc3\xa9 \xe2\x82\xac AVATAR To Wa long name.txt";
  const double full = measureText(f.regular(), text, 13);
  EXPECT_EQ(ellipsize(*f, text, full, 13), text);
  EXPECT_EQ(ellipsize(*f, text, 1, 13), "\xE2\x80\xA6");
  // Starts longer than any result, so leftover bytes would show up in the comparison.
  std::string reused = text + text;
  for (double w = 0; w < full; w += 3.7) {
    const std::string got = ellipsize(*f, text, w, 13);
    EXPECT_EQ(got, referenceEllipsize(f.regular(), text, w, 13)) << w;
    EXPECT_TRUE(isValidUtf8(got)) << w;
    // A reused buffer holds only this call's text.
    ellipsizeInto(*f, text, w, 13, reused);
    EXPECT_EQ(reused, got) << w;
  }
  // Size 0 means the context's textPx.
  EXPECT_EQ(textWidth(*f, "Label", 0, false), textWidth(*f, "Label", textPx(*f), false));
}

TEST(UiText, WrapGivesTheLinesOfTheWordByWordRule) {
  TextFrames f;
  using L = std::vector<std::string>;
  const double wide = 1e9;
  EXPECT_EQ(wrapText(*f, "", wide, 13), L{""});
  EXPECT_EQ(wrapText(*f, "a b\n", wide, 13), (L{"a b", ""}));
  EXPECT_EQ(wrapText(*f, "a\n\nb", wide, 13), (L{"a", "", "b"}));
  EXPECT_EQ(wrapText(*f, "one two three", 0, 13), (L{"one", "two", "three"}));
  // The words are "alpha", "" and "beta". The empty one adds the second space's worth, "alpha "
  // still fits, and "beta" moves down, leaving the trailing space on the first line.
  const double one = measureText(f.regular(), "alpha ", 13);
  EXPECT_EQ(wrapText(*f, "alpha  beta", one + 0.1, 13), (L{"alpha ", "beta"}));
  EXPECT_EQ(wrapText(*f, "  lead", wide, 13), (L{"lead"}));
  // The literal is split because b is a hex digit and would otherwise join the \x01 escape.
  EXPECT_EQ(wrapText(*f,
                     "a\x01"
                     "b c",
                     measureText(f.regular(), "a b", 13), 13),
            (L{"a\x01"
               "b",
               "c"}));
  std::mt19937 rng(7);
  std::vector<std::string_view> views;
  for (int i = 0; i < 30; ++i) {
    const std::string text = randomText(rng, 60);
    for (double w : {0.0, 40.0, 120.0, 333.3}) {
      const L reference = referenceWrap(f.regular(), text, w, 13);
      EXPECT_EQ(wrapText(*f, text, w, 13), reference);
      // The views lie in the text, and a reused vector holds only this call's lines.
      wrapTextInto(*f, text, w, 13, false, views);
      EXPECT_EQ(L(views.begin(), views.end()), reference);
      // Even an empty line must point into the text rather than be a default view.
      for (std::string_view v : views)
        EXPECT_TRUE(v.data() >= text.data() && v.data() + v.size() <= text.data() + text.size());
    }
  }
}

TEST(Labels, EllipsizedLabelsOfferTheirWholeTextOnlyWhenCut) {
  TextFrames f;
  const std::string text = "A rather long file name for a label.nc";
  const double w = textWidth(*f, text, 0, false);
  for (auto [width, cut] : {std::pair{w + 1, false}, {w / 2, true}}) {
    f.feed(move(10, 10));
    f.begin(1);
    // After the first pass regionSince is moved back, so the second pass in the same frame sees a
    // hover that began long ago.
    for (int call = 0; call < 2; ++call) {
      beginArea(*f, {0, 0, 800, 600});
      label(*f, text, width, 0, false, false, {});
      endArea(*f);
      f->regionSince = -10;
    }
    EXPECT_EQ(!f->tooltip.empty(), cut) << width;
    if (cut) {
      EXPECT_EQ(f->tooltip, text);
    }
    f.end();
  }
  // Within 0.5 px of the room a label stays on one line; a bold one wraps at 92 %.
  f.begin();
  beginArea(*f, {0, 0, w - 0.4, 400});
  label(*f, text, 0, 0, false, false, {});
  EXPECT_EQ(currentArea(*f).cursorY, boxPx(*f) + gapPx(*f));
  endArea(*f);
  beginArea(*f, {0, 0, w - 2, 400});
  label(*f, text, 0, 0, false, false, {});
  EXPECT_GT(currentArea(*f).cursorY, boxPx(*f) + gapPx(*f));
  endArea(*f);
  // An empty label in a stacking row takes no line.
  beginArea(*f, {0, 0, 100, 400});
  // Two columns of 80 need 160 in an area of 100, so the row stacks. The empty label still uses up
  // its column.
  row(*f, 24, {80, 80});
  label(*f, "", 0, 0, false, false, {});
  EXPECT_EQ(currentArea(*f).colIndex, 1);
  EXPECT_EQ(currentArea(*f).rowX, 0);
  endRow(*f);
  endArea(*f);
  f.end();
}

TEST(Labels, ALinkBrokenOverTwoLinesIsClickableOnBoth) {
  TextFrames f;
  const std::string text = "Read the full cutting speed guide here";
  const std::vector<TextLink> links = {{"full cutting speed guide", "https://example.org/speeds"}};
  // The area is narrower than the link, so it breaks.
  const double width = measureText(f.regular(), "Read the full cutting", 13) + 1;
  std::vector<std::pair<double, double>> parts;  // the link pieces' rectangles, from their ids
  std::string result;
  // A click takes two frames, press then release; result is taken from the release frame's
  // paragraph call.
  const auto frame = [&](Vec2 pointer, bool click) {
    f.feed(move(pointer.x, pointer.y));
    if (click) f.feed(button(ieMouseDown, pointer.x, pointer.y));
    f.begin();
    beginArea(*f, {0, 0, width, 400});
    paragraph(*f, text, false, 13, links);
    endArea(*f);
    f.end();
    if (click) {
      f.feed(button(ieMouseUp, pointer.x, pointer.y));
      f.begin();
      beginArea(*f, {0, 0, width, 400});
      result = paragraph(*f, text, false, 13, links);
      endArea(*f);
      f.end();
    }
  };
  const double lineH = fontLineHeight(f.regular(), 13);
  // 5 px into "full", the link's first word.
  const double first = measureText(f.regular(), "Read the ", 13) + 5;
  frame({first, 1 + lineH / 2}, true);
  EXPECT_EQ(result, "https://example.org/speeds");
  result.clear();
  // The second line starts with "speed", so x = 5 is on the link's second piece.
  frame({5, 1 + lineH * 1.5}, true);
  EXPECT_EQ(result, "https://example.org/speeds");
  result.clear();
  // Half a line below the two lines of text, where no link may answer.
  frame({width - 2, 1 + lineH * 2.5}, true);
  EXPECT_EQ(result, "");
  EXPECT_EQ(linkTooltip("https://a.b"), "https://a.b");
  EXPECT_EQ(linkTooltip("#help"), "help");
  EXPECT_EQ(linkTooltip("/home/user"), "Open the folder");
}

}  // namespace
}  // namespace torlen
