#pragma once

// The steps of the manual build: the page layout of a book, its picture loader and the running
// header, and one job as the worker runs it.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "help/book/book.h"
#include "help/manualbuild/manualbuild.h"
#include "imaging/image.h"
#include "pages/pagedoc/page_cursor.h"
#include "pages/pagedoc/pagedoc.h"
#include "pages/richpage/richpage.h"

namespace torlen {

// The pictures of one build: "help:" references resolved in the book, each decoded or rendered
// once (a missing or unreadable picture is remembered as none).
class ManualImages {
 public:
  ManualImages(HelpBookRef book, std::array<FontPtr, 5> fonts);
  PageImage operator()(std::string_view ref);

 private:
  HelpBookRef book_;
  std::array<FontPtr, 5> fonts_;
  std::map<std::string, PageImage, std::less<>> cache_;
};

struct ManualLayoutParams {
  HelpBookRef book;
  std::array<FontPtr, 5> fonts;  // regular, bold, italic, bold italic, mono; all present
  double pageWidth = 210, pageHeight = 297;
  PageImage cover;
  PageImageSource images;
  std::string version;
  std::function<void(std::int64_t chaptersDone)> progress;
  // Asked between chapters and before each new page; true ends the layout with OpStopped.
  std::function<bool()> stopped;
};

// Contents pages: the first entry of each page, for the entries' levels (1 or 2) on a page of
// the height. Each entry takes 6.2 mm and a level-1 entry not first on its page 1.6 mm more;
// a page ends where the next baseline would pass the last one the plain count allows.
std::vector<std::int64_t> contentsPageStarts(const std::vector<std::int64_t>& levels,
                                             double pageHeight);
PageDocPtr layoutManual(const ManualLayoutParams& params);
void drawManualRunningHeader(const PageCursor& cursor, std::string_view title);
ManualResult runJob(const ManualJob& job);
void reportManualProgress(std::int64_t done);
// The picture as RGBA page image (grey copied into red, green and blue, alpha 255 when absent);
// nullptr for an image without pixels.
PageImage pageImageOf(const Image& image);

}  // namespace torlen
