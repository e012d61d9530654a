#pragma once

// Quote pages laid out on a page document with the DejaVu faces, written as PDF and read back
// with poppler's pdftotext.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "document/document.h"
#include "pages/page_fonts.h"
#include "pages/pdf/pdf.h"
#include "paperwork/quotepages/quotepages.h"
#include "paperwork/sheet_pages.h"
#include "state/app_state.h"
#include "support/test_support.h"

namespace torlen::test {

inline std::string unescapeHtml(std::string text) {
  static const std::vector<std::pair<std::string, std::string>> kEntities = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : kEntities)
    for (std::size_t at = text.find(entity); at != std::string::npos;
         at = text.find(entity, at + plain.size()))
      text.replace(at, entity.size(), plain);
  return text;
}

// The text without blanks: the layout may print a run of blanks inside a cell as one, or a
// narrow one as none.
inline std::string squeezed(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// The cells of a layout line: the texts between runs of two blanks or more, squeezed.
inline std::vector<std::string> lineCells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t at = line.find_first_not_of(' ');
  while (at != std::string::npos) {
    std::size_t end = line.find("  ", at);
    cells.push_back(squeezed(line.substr(at, end == std::string::npos ? end : end - at)));
    at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
  }
  return cells;
}

// Whether the expected cells stand in the line in order, other cells between them allowed;
// neighbours printed too close together to part may share one cell of the line.
inline bool rowMatches(const std::string& line, const std::vector<std::string>& expected) {
  const std::vector<std::string> cells = lineCells(line);
  std::size_t j = 0;
  for (std::size_t i = 0; i < cells.size() && j < expected.size(); ++i) {
    std::string joined;
    for (std::size_t k = j; k < expected.size() && joined.size() < cells[i].size(); ++k) {
      joined += squeezed(expected[k]);
      if (joined == cells[i]) {
        j = k + 1;
        break;
      }
    }
  }
  return j == expected.size();
}

struct QuotePageTest : testing::Test {
  AppStateRef state = newAppState(nullptr);
  AppState& app = *state;
  PageCursor cursor;
  TempDir dir;

  QuotePageTest() {
    app.doc = newDocument();
    PageDocPtr doc = newPageDoc(pageFace("DejaVuSans"), pageFace("DejaVuSans-Bold"));
    doc->italic = pageFace("DejaVuSans-Oblique");
    cursor.doc = doc;
    cursor.pageWidth = 210;
    cursor.pageHeight = 297;
    cursor.title = "Quote";
    cursor.date = "5 March 2024";
  }

  std::string writePdf(const std::string& name = "page.pdf") {
    const std::string path = (dir / name).string();
    writeFile(path, pageDocToPdf(*cursor.doc));
    return path;
  }

  // The words as poppler boxes them, entities undone.
  std::vector<PdfWord> words() {
    const std::string text = runOrFail("pdftotext -bbox " + shellQuote(writePdf()) + " -");
    static const std::regex kWord(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    std::vector<PdfWord> out;
    std::int64_t page = -1;
    std::size_t at = 0;
    auto toMm = [](const std::string& pt) { return std::stod(pt) * 25.4 / 72; };
    for (;;) {
      const std::size_t nextPage = text.find("<page ", at);
      const std::size_t nextWord = text.find("<word ", at);
      if (nextWord == std::string::npos) break;
      if (nextPage != std::string::npos && nextPage < nextWord) {
        ++page;
        at = nextPage + 1;
        continue;
      }
      std::smatch m;
      const std::string rest = text.substr(nextWord, text.find("</word>", nextWord) + 7 - nextWord);
      if (std::regex_match(rest, m, kWord))
        out.push_back({unescapeHtml(m[5]), page, toMm(m[1]), toMm(m[2]), toMm(m[3]), toMm(m[4])});
      at = nextWord + 1;
    }
    return out;
  }

  // The pages' text laid out as pdftotext -layout reads it, one string per line.
  std::vector<std::string> layoutLines() {
    const std::string text = runOrFail("pdftotext -layout " + shellQuote(writePdf()) + " -");
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

  // The words whose text is exactly this.
  static std::vector<PdfWord> find(const std::vector<PdfWord>& all, const std::string& text) {
    std::vector<PdfWord> out;
    for (const PdfWord& w : all)
      if (w.text == text) out.push_back(w);
    return out;
  }
};

}  // namespace torlen::test
