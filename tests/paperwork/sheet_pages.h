#pragma once

// What the sheet page tests share: an application state with a small job and the test faces,
// a cursor on A4, and the page documents read back through poppler (pdftotext) and mutool.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "document/document.h"
#include "fonts/atlas/glyph_atlas.h"
#include "pages/page_fonts.h"
#include "pages/pagedoc/page_cursor.h"
#include "pages/pagedoc/pagedoc.h"
#include "pages/pdf/pdf.h"
#include "paperwork/pagekit/pagekit.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"

namespace torlen::test {

inline AppStateRef sheetApp() {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  app->assetsDir = std::string(source ? source : ".") + "/assets/assets";
  return app;
}

// The page faces as the program loads them, from the test faces.
inline void loadSheetPageFonts(AppState& app) {
  const char* faces[] = {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique",
                         "DejaVuSans-Bold-Oblique", "DejaVuSansMono"};
  for (std::size_t i = 0; i < app.pageFonts.size(); ++i)
    app.pageFonts[i] = loadGlyphAtlas(kPageFaceFiles.at(faces[i]), AtlasTextureMaker());
}

inline PageCursor sheetCursor(double width = 210, double height = 297) {
  PageCursor c;
  c.doc = newPageDoc(pageFace("DejaVuSans"), pageFace("DejaVuSans-Bold"));
  c.pageWidth = width;
  c.pageHeight = height;
  c.date = "1 January 2027  10:00";
  return c;
}

// A toolpath of the given moves, with a tool of that number.
inline ToolpathPtr sheetToolpath(const std::string& name, std::vector<Move> moves,
                                 std::int64_t toolNumber = 1, ToolKind kind = tkEndMill,
                                 const std::string& opKind = "Profile") {
  ToolPtr tool = newTool("Cutter " + std::to_string(toolNumber), kind, 6);
  tool->toolNumber = toolNumber;
  ToolpathPtr tp = newToolpath(name, opKind, tool);
  tp->moves = std::move(moves);
  return tp;
}

inline std::vector<Move> squareCut(double x, double y, double size, double z = -3) {
  return {{mkRapid, x, y, 5},       {mkPlunge, x, y, z},
          {mkFeed, x + size, y, z}, {mkFeed, x + size, y + size, z},
          {mkFeed, x, y + size, z}, {mkFeed, x, y, z},
          {mkRapid, x, y, 5}};
}

struct PdfWord {
  std::string text;
  std::int64_t page = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // mm
};

inline std::string writePdf(const TempDir& dir, const PageDoc& doc, const std::string& name) {
  const std::string path = (dir / name).string();
  writeFile(path, pageDocToPdf(doc));
  return path;
}

// Poppler's word boxes, in mm from the page's top-left corner.
inline std::vector<PdfWord> pdfWords(const PageDoc& doc) {
  TempDir dir;
  const std::string pdf = writePdf(dir, doc, "words.pdf");
  const std::string html = runOrFail("pdftotext -bbox " + shellQuote(pdf) + " -");
  std::vector<PdfWord> words;
  std::int64_t page = -1;
  static const std::regex token(
      R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (std::sregex_iterator it(html.begin(), html.end(), token), end; it != end; ++it) {
    const std::smatch& m = *it;
    if (m.str(0) == "<page ") {
      ++page;
      continue;
    }
    const double k = kPointsPerMm;
    words.push_back({m.str(5), page, std::stod(m.str(1)) / k, std::stod(m.str(2)) / k,
                     std::stod(m.str(3)) / k, std::stod(m.str(4)) / k});
  }
  return words;
}

// The first word of that text (on that page when page is not -1); fails the test when none.
inline PdfWord pdfWord(const std::vector<PdfWord>& words, const std::string& text,
                       std::int64_t page = -1) {
  for (const PdfWord& w : words)
    if (w.text == text && (page < 0 || w.page == page)) return w;
  ADD_FAILURE() << "no word \"" << text << "\"";
  return {};
}

inline std::string pdfLayoutText(const PageDoc& doc) {
  TempDir dir;
  const std::string pdf = writePdf(dir, doc, "layout.pdf");
  return runOrFail("pdftotext -layout " + shellQuote(pdf) + " -");
}

// The page's items of one kind.
inline std::vector<PageItem> pageItems(const PageDoc& doc, std::int64_t page, PageItemKind kind) {
  std::vector<PageItem> out;
  for (const PageItem& item : doc.pages.at(static_cast<std::size_t>(page)).items)
    if (item.kind == kind) out.push_back(item);
  return out;
}

inline bool textOnPage(const PageDoc& doc, std::int64_t page, const std::string& text) {
  for (const PageItem& item : pageItems(doc, page, pikText))
    if (item.text == text) return true;
  return false;
}

}  // namespace torlen::test
