// A laid-out document drawn in real frames: the pixels under its items have the items' colours.
#include <gtest/gtest.h>

#include <optional>

#include "gpu/gpu_atlas.h"
#include "richtext/layout/layout.h"
#include "support/rich_text_host.h"
#include "support/ui_driver.h"

namespace torlen {
namespace {

const auto* kUi = testing::AddGlobalTestEnvironment(new test::UiDriverEnvironment);

const char* const kDocument =
    "## Settings\n\n"
    "- a bullet item\n"
    "- [x] a ticked task\n\n"
    "> **Warning:** keep your hands clear of the spindle while it turns, and wait until it has stopped before you reach in to change the tool\n\n"
    "```sh\necho hello\n```\n\n"
    "| Tool | Depth |\n|------|------:|\n| endmill | 3 mm |\n\n"
    "See [the manual page](https://example.com/help) for more.\n";

struct Drawn {
  RichLayout layout;
  test::UiPicture picture;
  test::UiPicture textOnly;
  Color background;
};

// Lays the document out at 600 px and draws it at the window's top-left corner, then once more
// with its text items alone.
const Drawn& drawn() {
  static std::optional<Drawn> result;
  if (result) return *result;
  result.emplace();
  test::UiDriver& driver = test::UiDriver::get();
  driver.setUp(700, 500);
  result->background = driver.background();
  test::RichFonts fonts;
  auto draw = [&](bool textOnly) {
    return driver.run(test::UiScript(), [&](UiContext& ctx, int) {
      if (!fonts[0]) {
        fonts = test::loadRichFonts(gpuAtlasTextureMaker());
        layoutRichText(*richDocFromMarkdown(kDocument), test::richHostMetrics(fonts, 14), 600, {},
                       result->layout);
      }
      RichLayout shown = result->layout;
      if (textOnly)
        for (RichLine& line : shown.lines)
          std::erase_if(line.items,
                        [](const RichItem& item) { return item.kind != RichItemKind::riText; });
      test::drawRichLines(*ctx.renderer, fonts, shown, 0, 0, test::richTestPalette());
    });
  };
  result->picture = draw(false);
  result->textOnly = draw(true);
  driver.run(test::UiScript(), [&](UiContext&, int) { test::freeRichFonts(fonts); });
  return *result;
}

Color role(int n) { return test::richTestPalette()[static_cast<std::size_t>(n)]; }

const RichLine* firstLineOf(const RichLayout& layout, std::int64_t block) {
  for (const RichLine& line : layout.lines)
    if (line.block == block) return &line;
  return nullptr;
}

TEST(RichTextFrames, DecorationsHaveTheirColours) {
  const Drawn& d = drawn();
  const test::UiPicture& pic = d.picture;
  int underlines = 0, quoteLines = 0, grid = 0, boxes = 0, code = 0;
  for (const RichLine& line : d.layout.lines) {
    for (const RichItem& item : line.items) {
      const double y = line.y + item.y;
      if (item.kind == RichItemKind::riLine && item.h == 0 && (item.colour == 6 || item.colour == 2)) {
        // The heading's rule and the link's underlines, sampled inside each.
        for (double t : {0.2, 0.5, 0.8})
          EXPECT_TRUE(pic.near(item.x + t * item.w, std::floor(y) + 0.5, role(item.colour), 8))
              << test::describe(pic.at(item.x + t * item.w, std::floor(y) + 0.5));
        ++underlines;
      }
      if (item.kind == RichItemKind::riLine && item.w == 0 && item.colour == 7) {
        EXPECT_TRUE(pic.near(std::floor(item.x) + 0.5, line.y + line.height / 2, role(7), 8));
        ++grid;
      }
      if (item.kind == RichItemKind::riCheckbox && item.checked) {
        EXPECT_TRUE(pic.near(item.x + item.w / 2, y + item.h / 2, role(10), 8));
        ++boxes;
      }
    }
    if (line.block == 3) {
      // The warning call-out: its background right of the text, its bar at x 0.
      EXPECT_TRUE(pic.near(595, line.y + line.height / 2, role(15), 4));
      EXPECT_TRUE(pic.near(1, line.y + line.height / 2, role(14), 4));
      ++quoteLines;
    }
    if (line.block == 4) {
      // Code background around the code text, and not beyond the column.
      const RichItem* text = nullptr;
      for (const RichItem& item : line.items)
        if (item.kind == RichItemKind::riText && item.colour == 3) text = &item;
      ASSERT_NE(text, nullptr);
      EXPECT_TRUE(pic.near(text->x - 4, line.y + text->y - 3, role(4), 4));
      EXPECT_TRUE(pic.near(text->x + text->w + 20, line.y + text->y - 3, role(4), 4));
      EXPECT_TRUE(pic.near(650, line.y + text->y - 3, d.background, 4));
      ++code;
    }
  }
  EXPECT_EQ(boxes, 1);
  EXPECT_GE(underlines, 2);
  EXPECT_GE(quoteLines, 2);
  EXPECT_GE(code, 1);
  EXPECT_EQ(grid, 2 * 3);

  // The link's underline runs under its words only: not under "See" before it.
  const RichLine* link = firstLineOf(d.layout, 6);
  ASSERT_NE(link, nullptr);
  const RichItem& see = link->items.front();
  ASSERT_EQ(see.text, "See");
  double underlineY = 0;
  for (const RichItem& item : link->items)
    if (item.kind == RichItemKind::riLine) underlineY = std::floor(link->y + item.y) + 0.5;
  EXPECT_TRUE(pic.near(see.x + see.w / 2, underlineY, d.background, 4));
}

TEST(RichTextFrames, GlyphsStayWithinTheirItems) {
  const Drawn& d = drawn();
  for (const RichLine& line : d.layout.lines) {
    std::vector<const RichItem*> texts;
    for (const RichItem& item : line.items)
      if (item.kind == RichItemKind::riText) texts.push_back(&item);
    std::sort(texts.begin(), texts.end(),
              [](const RichItem* a, const RichItem* b) { return a->x < b->x; });
    double from = 0;
    for (std::size_t i = 0; i <= texts.size(); ++i) {
      const double to = i < texts.size() ? texts[i]->x : 700;
      // A band from the line's top to its bottom, between one item's end and the next's start;
      // a glyph such as f may reach a pixel past its advance.
      const UiRect gap{from + 2, line.y, to - from - 4, line.height};
      if (gap.w >= 1) {
        const UiRect ink = d.textOnly.differing(d.background, 24, gap);
        EXPECT_EQ(ink.w, 0) << "line at " << line.y << " between " << from << " and " << to;
      }
      if (i < texts.size()) from = texts[i]->x + texts[i]->w;
    }
    for (const RichItem* item : texts) {
      const UiRect inside{item->x, line.y, item->w, line.height};
      EXPECT_GT(d.textOnly.differing(d.background, 24, inside).w, 0) << item->text;
    }
  }
}

}  // namespace
}  // namespace torlen
