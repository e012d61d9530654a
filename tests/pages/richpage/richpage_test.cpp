// Oracle: poppler's pdftotext reads back a laid-out document written as a PDF; the other cases
// check the page items each kind of laid-out item makes.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "pages/page_fonts.h"
#include "pages/pdf/pdf.h"
#include "pages/richpage/richpage.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Builds small page documents in memory and examines what rich text turns into on them. The
// helpers supply a 210 x 297 page, solid pictures and bare items, which the cases pass to
// pageRichMetrics and drawRichRunOnPage before reading back page 0. The last case goes the whole
// way from Markdown through layout and drawing to PDF bytes, and needs the pdftotext program on
// the machine. Drawing adds to the cursor's document, so a case that wants one item's output
// clears the page first.
PageCursor cursorOnPage() {
  PageCursor cursor;
  cursor.doc = newPageDoc(test::pageFace("DejaVuSans"), test::pageFace("DejaVuSans-Bold"));
  cursor.page = addPage(*cursor.doc, 210, 297);
  cursor.pageWidth = 210;
  cursor.pageHeight = 297;
  return cursor;
}

PageImageSource imagesOf(std::int64_t w, std::int64_t h) {
  return [w, h](std::string_view ref) -> PageImage {
    // The name alone decides whether a picture loads: a reference containing "missing" gets null,
    // any other gets w x h opaque white pixels of four bytes.
    if (ref.find("missing") != std::string_view::npos) return nullptr;
    return newPageImage(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), 255));
  };
}

RichItem itemOf(RichItemKind kind, double w, double h) {
  RichItem item;
  item.kind = kind;
  item.w = w;
  item.h = h;
  item.size = 10;
  return item;
}

TEST(RichPage, PictureSizesAndReferences) {
  const RichMetrics svg = pageRichMetrics(cursorOnPage().doc, imagesOf(220, 110), 10);
  const auto [sw, sh] = svg.imageSizeOf("help:images/a.svg");
  // 220 pixels over 25.4 mm is 220 to the inch, while the PNG below has 300 over 50.8 mm, or 150
  // to the inch: the two kinds are scaled differently.
  EXPECT_NEAR(sw, 25.4, 1e-9);
  EXPECT_NEAR(sh, 12.7, 1e-9);
  const RichMetrics png = pageRichMetrics(cursorOnPage().doc, imagesOf(300, 150), 10);
  const auto [pw, ph] = png.imageSizeOf("help:images/a.png");
  EXPECT_NEAR(pw, 50.8, 1e-9);
  EXPECT_NEAR(ph, 25.4, 1e-9);
  EXPECT_EQ(png.imageSizeOf("help:missing.png"), (std::pair<double, double>{0, 0}));
  EXPECT_NEAR(png.sizeScale, 25.4 / 72, 1e-15);
  EXPECT_TRUE(isHelpSvgRef("help:images/A.SVG"));
  // The "help:" prefix must match in case, the extension need not.
  EXPECT_FALSE(isHelpSvgRef("Help:images/a.svg"));
  EXPECT_FALSE(isHelpSvgRef("help:images/a.png"));
  EXPECT_EQ(helpImageScale("help:x.Svg"), 2.0);
  EXPECT_EQ(helpImageScale("images/x.svg"), 1.0);
}

TEST(RichPage, MetricsKeepTheDocumentAlive) {
  PageDocPtr doc = cursorOnPage().doc;
  const std::weak_ptr<PageDoc> watch = doc;
  {
    // Moving doc in leaves the metrics as the only owner, since watch does not count as one. A
    // copy here would keep the document alive and fail the last check.
    const RichMetrics metrics = pageRichMetrics(std::move(doc), nullptr, 10);
    EXPECT_FALSE(watch.expired());
    EXPECT_GT(metrics.widthOf("Wide", 0, 10), 0);
  }
  EXPECT_TRUE(watch.expired());
}

TEST(RichPage, ItemsBecomePageItems) {
  const PageCursor cursor = cursorOnPage();
  const auto draw = [&](RichItem item) {
    // Cleared so that the result holds one call's items. They are returned by value because the
    // next call clears the page again.
    cursor.doc->pages[0].items.clear();
    drawRichRunOnPage(cursor, item, 10, 20, imagesOf(4, 4));
    return cursor.doc->pages[0].items;
  };
  RichItem box = itemOf(RichItemKind::riCheckbox, 3, 3);
  box.checked = true;
  auto items = draw(box);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].fill);
  EXPECT_EQ(items[0].color.b, 0.88);
  // Fractions of the 3 mm box added to its corner at (10, 20): the first point is 0.2 * 3 across
  // and 0.52 * 3 down, giving (10.6, 21.56).
  const std::vector<Vec2> tick = {{10.6, 21.56}, {11.26, 22.22}, {12.4, 20.84}};
  ASSERT_EQ(items[1].points.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(items[1].points[i].x, tick[i].x, 1e-9);
    EXPECT_NEAR(items[1].points[i].y, tick[i].y, 1e-9);
  }
  EXPECT_EQ(items[1].color.r, 1.0);

  RichItem bullet = itemOf(RichItemKind::riBullet, 2, 4);
  bullet.bulletStyle = 1;
  items = draw(bullet);
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].points.size(), 16u);
  // The centre is the corner (10, 20) plus half of the 2 x 4 item.
  for (const Vec2& p : items[0].points) EXPECT_NEAR(std::hypot(p.x - 11, p.y - 22), 0.9, 1e-9);
  EXPECT_FALSE(items[0].fill);

  EXPECT_TRUE(draw(itemOf(RichItemKind::riText, 0, 0)).empty());

  RichItem missing = itemOf(RichItemKind::riImage, 20, 10);
  missing.image = "help:images/missing-picture-with-a-long-name.png";
  items = draw(missing);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(items[0].fill);
  EXPECT_EQ(items[0].lineWidth, 0.25);
  EXPECT_TRUE(items[1].text.ends_with("\u2026")) << items[1].text;
  // The ellipsis takes three bytes in UTF-8, so dropping three leaves the part that must begin the
  // reference.
  EXPECT_TRUE(missing.image.starts_with(items[1].text.substr(0, items[1].text.size() - 3)));
}

TEST(RichPage, LaidOutDocumentReadsBackInOrder) {
  const PageCursor cursor = cursorOnPage();
  const RichDocRef doc = richDocFromMarkdown(
      "# Heading one\n\nA paragraph with **bold** and `code`.\n\n> Quoted words\n\n---\n\n"
      "| Col A | Col B |\n|---|---|\n| cell 1 | cell 2 |\n\n- [x] done item\n- plain item\n\n"
      "```\ncode block line\n```\n");
  const RichMetrics metrics = pageRichMetrics(cursor.doc, nullptr, 10);
  RichLayout layout;
  layoutRichText(*doc, metrics, 180, {}, layout);
  for (const RichLine& line : layout.lines)
    for (const RichItem& item : line.items) drawRichRunOnPage(cursor, item, 15, 20 + line.y, {});
  std::vector<PageColor> fills;
  for (const PageItem& item : cursor.doc->pages[0].items)
    if (item.kind == pikRect && item.fill) fills.push_back(item.color);
  EXPECT_FALSE(fills.empty());

  // The process id keeps test processes running side by side from overwriting each other's file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("torlen-richpage-" + std::to_string(getpid()) + ".pdf");
  const Bytes pdf = pageDocToPdf(*cursor.doc);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before pdftotext opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  const std::string text = test::runOrFail("pdftotext " + test::shellQuote(path.string()) + " -");
  std::filesystem::remove(path);
  std::size_t at = 0;
  for (const std::string word : {"Heading one", "paragraph", "bold", "code", "Quoted words",
                                 "Col A", "cell 2", "done item", "plain item", "code block line"}) {
    // Searching from the end of the previous match checks the order as well as the presence of the
    // words.
    const std::size_t found = text.find(word, at);
    ASSERT_NE(found, std::string::npos) << word << " in\n" << text;
    at = found + word.size();
  }
}

}  // namespace
}  // namespace torlen
