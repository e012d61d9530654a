// Oracle: poppler's pdfinfo and pdftotext on the sheets written as a PDF, pikepdf for its link
// annotations.
#include "paperwork/setupsheets/sheets_document.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include "base/file_io.h"
#include "document/sheets.h"
#include "fonts/atlas/glyph_atlas.h"
#include "imaging/png/png.h"
#include "paperwork/sheet_pages.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

// The page faces as the program loads them, from the test faces.
AppStateRef documentApp() {
  AppStateRef app = test::sheetApp();
  // The order matters: the loop gives the face at index i to slot i of pageFonts. The list needs
  // at least as many names as there are slots, since the slots set the loop's end.
  const char* faces[] = {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique",
                         "DejaVuSans-Bold-Oblique", "DejaVuSansMono"};
  for (std::size_t i = 0; i < app->pageFonts.size(); ++i)
    app->pageFonts[i] = loadGlyphAtlas(test::kPageFaceFiles.at(faces[i]), AtlasTextureMaker());
  app->doc->job.name = "Sign";
  return app;
}

// Takes the first text of size 18 as the title, so it relies on no other text of that size being
// drawn before it. A page without one gives an empty string, which then fails the comparison by
// name.
std::string pageTitle(const PageDoc& doc, std::size_t page) {
  for (const PageItem& item : doc.pages[page].items)
    if (item.kind == pikText && item.size == 18) return item.text;
  return "";
}

TEST(SheetsDocument, PagesForEverySheetAndSideWithFooters) {
  AppStateRef app = documentApp();
  Document& doc = *app->doc;
  doc.sheetNames = {"Oak", "Pine"};
  doc.job.doubleSided = true;
  // Makes one small toolpath on the given sheet and side, both counted from zero; side 1 is the
  // bottom.
  const auto on = [](std::int64_t sheet, std::int64_t side) {
    ToolpathPtr tp = test::sheetToolpath("Cut", test::squareCut(10, 10, 20));
    tp->sheet = sheet;
    tp->side = side;
    return tp;
  };
  // Three pairs of sheet and side have toolpaths, and each gives a setup sheet and a tool sheet: 3
  // * 2 = 6 pages. The bottom of "Pine" has none and gets no pages, although the job is double
  // sided.
  doc.toolpaths = {on(0, 0), on(0, 1), on(1, 0)};
  const PageDocPtr sheets = buildSetupSheets(*app);
  ASSERT_EQ(sheets->pages.size(), 6u);
  for (std::size_t p = 0; p < 6; ++p)
    EXPECT_EQ(pageTitle(*sheets, p), p % 2 == 0 ? "Setup Sheet" : "Tool Sheet") << p;
  // Page index 3 is the tool sheet of the second pair, Oak's bottom, and index 4 the setup sheet
  // of the third, Pine's top. Both sides of a sheet come before the next sheet.
  EXPECT_TRUE(test::textOnPage(*sheets, 3, "Sign  \u00b7  Oak, bottom"));
  EXPECT_TRUE(test::textOnPage(*sheets, 4, "Sign  \u00b7  Pine, top"));

  test::TempDir dir;
  const std::string pdf = test::writePdf(dir, *sheets, "sheets.pdf");
  // pdftotext counts pages from one, and the same number for -f and -l gives it a single page.
  // That ties the footer to its own page, where the text of the whole file would also hide a wrong
  // order.
  for (int k = 1; k <= 6; ++k) {
    const std::string text =
        test::runOrFail("pdftotext -layout -f " + std::to_string(k) + " -l " + std::to_string(k) +
                        " " + test::shellQuote(pdf) + " -");
    EXPECT_NE(text.find("Page " + std::to_string(k) + " of 6"), std::string::npos) << k;
    EXPECT_NE(text.find("Torlen 1.1.2"), std::string::npos) << k;
  }
  const std::string info = test::runOrFail("pdfinfo " + test::shellQuote(pdf));
  EXPECT_NE(info.find("Sign - setup sheet"), std::string::npos) << info;
  EXPECT_NE(info.find("CNC setup and tool sheets"), std::string::npos) << info;
  // A4 in points: 210 / 25.4 * 72 is 595.276 and 297 / 25.4 * 72 is 841.89.
  EXPECT_NE(info.find("595.276 x 841.89 pts"), std::string::npos) << info;
}

// Notes that embed a picture of width x height pixels, grey and opaque.
std::string embedPicture(Document& doc, std::int64_t width, std::int64_t height) {
  ImagePtr image = newImage(width, height, 3);
  std::fill(image->pixels.begin(), image->pixels.end(), std::uint8_t{90});
  // The name has to match the one after "embedded:" in the returned text, as that is how the notes
  // refer to the file. The name is fixed, so a second call on the same document would add a second
  // file under it.
  doc.noteFiles.push_back({"grey.png", encodePng(*image, true)});
  return "![a grey block](embedded:grey.png)";
}

// Pictures below the header, whose logo is one too.
std::size_t imageCount(const PageDoc& doc, std::size_t page) {
  std::size_t n = 0;
  // The header's logo lies above kSheetBodyTop and drops out of the count. The small allowance
  // keeps a picture that stands exactly at the top of the body.
  for (const PageItem& item : doc.pages[page].items)
    n += item.kind == pikImage && item.y >= kSheetBodyTop - 1e-9;
  return n;
}

// The page's words joined by single spaces, in drawing order.
std::string pageWords(const PageDoc& doc, std::size_t page) {
  // A paragraph may be drawn as several text items, so callers search for a single word or for a
  // phrase known to be one item, such as the heading with the job and the sheet.
  std::string words;
  for (const PageItem& item : doc.pages[page].items)
    if (item.kind == pikText) words += item.text + " ";
  return words;
}

TEST(SheetsDocument, SheetNotesFollowTheSheetsLastSideAndProjectNotesComeLast) {
  AppStateRef app = documentApp();
  Document& doc = *app->doc;
  doc.sheetNames = {"Oak", "Pine"};
  doc.job.doubleSided = true;
  const auto on = [](std::int64_t sheet, std::int64_t side) {
    ToolpathPtr tp = test::sheetToolpath("Cut", test::squareCut(10, 10, 20));
    tp->sheet = sheet;
    tp->side = side;
    return tp;
  };
  doc.toolpaths = {on(0, 0), on(0, 1), on(1, 0)};
  // The second sheet's note is made of a space, a no-break space, a line break, a tab and an
  // ideographic space. It has to count as empty, so "Pine" gets no notes page.
  doc.sheetNotes = {"Clamp the **oak** at the corners.", " \u00a0\n\t\u3000"};
  doc.notes = "# Finish\n\nOil both faces.\n\n" + embedPicture(doc, 40, 20);
  EXPECT_TRUE(hasProjectNotes(doc));

  const PageDocPtr sheets = buildSetupSheets(*app);
  // The six pages of the three sides, with Oak's notes put in at index 4 after both of its sides,
  // and the project notes at the end: 6 + 1 + 1 = 8.
  const std::vector<std::string> want = {"Setup Sheet", "Tool Sheet",   "Setup Sheet",
                                         "Tool Sheet",  "Sheet Notes",  "Setup Sheet",
                                         "Tool Sheet",  "Project Notes"};
  ASSERT_EQ(sheets->pages.size(), want.size());
  test::TempDir dir;
  const std::string pdf = test::writePdf(dir, *sheets, "order.pdf");
  for (std::size_t k = 0; k < want.size(); ++k) {
    const std::string page = std::to_string(k + 1);
    const std::string text = test::runOrFail("pdftotext -layout -f " + page + " -l " + page + " " +
                                             test::shellQuote(pdf) + " -");
    EXPECT_NE(text.find(want[k]), std::string::npos) << k << "\n" << text;
    EXPECT_NE(text.find("Page " + page + " of 8"), std::string::npos) << k;
  }
  // The notes page names its sheet in the heading but no side, as it belongs to both. The bold
  // word is searched for by itself, because the change of face may split the sentence into several
  // items.
  EXPECT_NE(pageWords(*sheets, 4).find("Sign  \u00b7  Oak"), std::string::npos);
  EXPECT_NE(pageWords(*sheets, 4).find("oak"), std::string::npos);
  EXPECT_NE(pageWords(*sheets, 7).find("faces."), std::string::npos);
  EXPECT_EQ(imageCount(*sheets, 7), 1u);
  // The same picture is read once for the run: a rebuild draws the very same image.
  const PageDocPtr again = buildSetupSheets(*app);
  // Returns the first picture in the body of page index 7, or an empty handle if there is none.
  // Two empty handles would compare equal, so the count of one above is what gives the comparison
  // its meaning.
  const auto imageOf = [](const PageDoc& d) {
    for (const PageItem& item : d.pages[7].items)
      if (item.kind == pikImage && item.y >= kSheetBodyTop - 1e-9) return item.image;
    return PageImage();
  };
  EXPECT_EQ(imageOf(*sheets), imageOf(*again));

  // Notes of white space only, or notes switched off, give no notes pages.
  doc.sheetNotes = {"\u2003\n"};
  doc.notes = "\u00a0 ";
  EXPECT_FALSE(hasProjectNotes(doc));
  EXPECT_EQ(buildSetupSheets(*app)->pages.size(), 6u);
  doc.notes = "Oil.";
  // The notes have text again, so the switch alone has to keep the page away. The count stays at
  // the six setup and tool sheets.
  app->sheetOptions.projectNotes = false;
  EXPECT_EQ(buildSetupSheets(*app)->pages.size(), 6u);
}

// The notes' links are links in the PDF, as the manual's are, over the words they belong to.
TEST(SheetsDocument, LinksInNotesAreLinkAnnotations) {
  AppStateRef app = documentApp();
  app->doc->toolpaths = {test::sheetToolpath("Cut", test::squareCut(10, 10, 20))};
  app->doc->notes =
      "Glue from [the maker](https://example.org/glue) or <mailto:shop@example.org>.\n\n"
      "A [local](#finish) link stays text.";
  const PageDocPtr sheets = buildSetupSheets(*app);
  test::TempDir dir;
  const std::string pdf = test::writePdf(dir, *sheets, "links.pdf");
  // Prints one line for each annotation: the page from zero, its kind, its target and whether its
  // rectangle has a width and a height. A link without an area could not be clicked, though it
  // would still be in the file.
  const std::string script =
      "import pikepdf, sys\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "for n, page in enumerate(pdf.pages):\n"
      "    for a in page.obj.get('/Annots', []):\n"
      "        r = [round(float(v)) for v in a.Rect]\n"
      "        print(n, a.Subtype, a.A.URI, r[2] > r[0] and r[3] > r[1])\n";
  const std::string out = test::runOrFail(std::string(test::kSystemPython) + " -c " +
                                          test::shellQuote(script) + " " + test::shellQuote(pdf));
  const std::string last = std::to_string(sheets->pages.size() - 1);
  // The whole output is compared, so an annotation for the local link, or one on another page,
  // would fail as an extra line. The project notes are the last page, which gives the page number.
  EXPECT_EQ(out, last + " /Link https://example.org/glue True\n" + last +
                     " /Link mailto:shop@example.org True\n");
}

TEST(SheetsDocument, APictureTallerThanThePageFitsInsideItsBody) {
  AppStateRef app = documentApp();
  // With both sheets off, the project notes are all that is left, so the picture's page is page 0.
  app->sheetOptions.setupSheet = app->sheetOptions.toolSheet = false;
  // 6000 pixels are 1016 mm at 150 to the inch.
  app->doc->notes = embedPicture(*app->doc, 2000, 6000) + "\n\nAfter the picture.";
  const PageDocPtr sheets = buildSetupSheets(*app);
  ASSERT_EQ(sheets->pages.size(), 1u);
  EXPECT_EQ(imageCount(*sheets, 0), 1u);
  for (const PageItem& item : sheets->pages[0].items) {
    // Passes over the header's logo, which is a picture too but does not have to keep to the body.
    if (item.kind != pikImage || item.y < kSheetBodyTop - 1e-9) continue;
    EXPECT_GE(item.y, kSheetBodyTop - 1e-9);
    EXPECT_LE(item.y + item.h, 297 - kSheetBottomSpace + 1e-9);
    EXPECT_LE(item.w, 210 - 2 * kSheetMargin + 1e-9);
    // 6000 / 2000 = 3. Both sides have to shrink by the same factor; cutting the height alone
    // would fit the page and squash the picture.
    EXPECT_NEAR(item.h / item.w, 3.0, 1e-9);
  }
  // The document has one page, so the text after the picture shares it: the picture may not push
  // the text onto a page of its own.
  EXPECT_NE(pageWords(*sheets, 0).find("picture."), std::string::npos);
}

TEST(SheetsDocument, PageSizesFollowPaperAndOrientation) {
  AppStateRef app = documentApp();
  struct Case {
    std::int64_t paper;
    bool landscape;
    const char* size;
  };
  // Paper 1 is 8.5 by 11 inches, which is 612 by 792 points. Paper 0 is A4, and landscape swaps
  // its sides to 841.89 by 595.276.
  for (const Case& c : {Case{1, false, "612 x 792 pts"}, Case{0, true, "841.89 x 595.276 pts"}}) {
    app->settings.sheetPaper = c.paper;
    app->settings.sheetLandscape = c.landscape;
    test::TempDir dir;
    const std::string pdf = test::writePdf(dir, *buildSetupSheets(*app), "size.pdf");
    const std::string info = test::runOrFail("pdfinfo " + test::shellQuote(pdf));
    EXPECT_NE(info.find(c.size), std::string::npos) << info;
  }
}

TEST(SheetsDocument, TheOfferedFileNameIsAName) {
  AppStateRef app = documentApp();
  struct Case {
    const char* job;
    const char* file;
    const char* want;
  };
  // A slash would be read as a folder and a tab is a control character, so both become a dash.
  // Once the job has a file, the file's name without folder and extension is used in place of the
  // job's name, as "door" shows.
  const Case cases[] = {{"Sign", "", "Sign sheets.pdf"},
                        {"Sign 1/2", "", "Sign 1-2 sheets.pdf"},
                        {"Tab\there", "", "Tab-here sheets.pdf"},
                        {"Sign", "/work/jobs/door.torlen", "door sheets.pdf"}};
  for (const Case& c : cases) {
    app->doc->job.name = c.job;
    app->doc->filePath = c.file;
    EXPECT_EQ(sheetsPdfName(*app), c.want) << c.job;
  }
}

TEST(SheetsDocument, EveryChoiceOffLeavesOnePage) {
  AppStateRef app = documentApp();
  // There are no notes in this job either, so nothing is chosen at all. The result is still a
  // setup sheet and not an empty document, which gives the preview and the PDF a page to show.
  app->sheetOptions.setupSheet = app->sheetOptions.toolSheet = false;
  app->settings.sheetPaper = 1;
  app->settings.sheetFooter = "Shop copy";
  const PageDocPtr sheets = buildSetupSheets(*app);
  ASSERT_EQ(sheets->pages.size(), 1u);
  EXPECT_EQ(pageTitle(*sheets, 0), "Setup Sheet");
  // 8.5 inches are 215.9 mm. The page keeps its size in millimetres; points come in with the PDF.
  EXPECT_EQ(sheets->pages[0].width, 215.9);
  const std::string text = test::pdfLayoutText(*sheets);
  EXPECT_NE(text.find("Page 1 of 1"), std::string::npos);
  EXPECT_NE(text.find("Shop copy"), std::string::npos);
}

TEST(SheetsDocument, SaveReportsThePagesOrWhyNot) {
  AppStateRef app = documentApp();
  test::TempDir dir;
  PageCursor c = test::sheetCursor();
  // Twelve blank pages that no build of this job would give, so the count in the message and in
  // the file shows that the pages already held are written, without a new build.
  for (int i = 0; i < 12; ++i) addPage(*c.doc, 210, 297);
  app->setupSheets.sheetsDoc = c.doc;
  saveSheetsPdf(*app, (dir / "job sheets.pdf").string());
  EXPECT_EQ(app->statusMessage, "Saved job sheets.pdf (12 page(s))");
  const std::string info =
      test::runOrFail("pdfinfo " + test::shellQuote((dir / "job sheets.pdf").string()));
  // pdfinfo pads the value with a varying number of spaces, hence the plus. The line break after
  // 12 keeps a longer number such as 120 from matching.
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +12\n"))) << info;

  // The folder does not exist, so the file cannot be opened. The pages have to stay in place for
  // another try, and no temporary file may be left beside the first PDF.
  saveSheetsPdf(*app, (dir / "missing" / "job sheets.pdf").string());
  EXPECT_EQ(app->statusMessage.find("PDF failed: cannot open: "), 0u) << app->statusMessage;
  EXPECT_EQ(app->setupSheets.sheetsDoc, c.doc);
  EXPECT_TRUE(test::temporaryFiles(dir.path()).empty());
}

TEST(SheetsDocument, AWriteThatFailsLeavesTheOldFileAsItWas) {
  AppStateRef app = documentApp();
  test::TempDir dir;
  const std::string path = (dir / "job sheets.pdf").string();
  writeFileAtomic(path, std::string_view("an older PDF"));
  const Bytes before = test::readFile(path);
  // A file size limit stops the writer part of the way, as a full disk would.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write fails with an error that the program can report.
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Lowers the soft limit alone, to 4096 bytes. The hard limit stays as it was, because a process
  // without privileges could not raise it again afterwards.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  saveSheetsPdf(*app, path);
  // The limit holds for the whole process, so it is lifted right after the save and before the
  // checks, whose own output may go to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(app->statusMessage.find("PDF failed: "), 0u) << app->statusMessage;
  // The old file must be the same byte for byte: a failed save may neither shorten it nor replace
  // it with part of a PDF.
  EXPECT_EQ(test::readFile(path), before);
  EXPECT_TRUE(test::temporaryFiles(dir.path()).empty());
}

TEST(SheetsDocument, RefreshKeepsTheLastSheetsWhenABuildFails) {
  AppStateRef app = documentApp();
  ASSERT_TRUE(app->setupSheets.sheetsWindow);
  // A refresh that works stores the pages and opens the window. The job has no toolpaths, yet it
  // gives one setup sheet and one tool sheet.
  refreshSetupSheets(*app);
  const PageDocPtr built = app->setupSheets.sheetsDoc;
  ASSERT_TRUE(built);
  EXPECT_EQ(built->pages.size(), 2u);
  EXPECT_TRUE(app->setupSheets.sheetsWindow->open);

  // Without page faces nothing can be laid out.
  app->setupSheets.sheetsWindow->open = false;
  app->pageFonts = {};
  refreshSetupSheets(*app);
  EXPECT_EQ(app->statusMessage, "Setup sheets failed: page document: no regular face");
  // The same handle and not just equal pages: the failed build must not have touched what the
  // window shows. The window was closed beforehand, so the last check shows that a failure does
  // not open it.
  EXPECT_EQ(app->setupSheets.sheetsDoc, built);
  EXPECT_FALSE(app->setupSheets.sheetsWindow->open);
}

}  // namespace
}  // namespace torlen
