#pragma once

// The manual build worker: loads the help book, or lays the whole manual out as pages and hands
// them back for printing or writes them as a PDF. The UI thread posts jobs, reads the progress
// each frame and takes the results; the worker never touches the application state.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "help/book/book.h"
#include "pages/pagedoc/pagedoc.h"

namespace torlen {

inline constexpr std::uint8_t kManualLoadBook = 0;
inline constexpr std::uint8_t kManualBuild = 1;

struct ManualJob {
  std::uint8_t kind = kManualLoadBook;
  // Regular, bold, italic, bold italic and mono font files; empty when absent.
  std::array<Bytes, 5> fonts;
  double pageWidth = 210, pageHeight = 297;
  std::string coverPath;   // picture for the title page; empty for none
  std::string version;     // printed in the manual
  std::string outputPath;  // PDF to write; empty keeps the pages in the result
  std::int64_t requestNumber = 0;
};

struct ManualResult {
  std::uint8_t kind = kManualLoadBook;
  std::string error;  // empty on success
  HelpBookRef book;   // a load's book
  PageDocPtr doc;     // a build without an output path: the pages
  std::string outputPath;
  std::int64_t pageCount = 0;
  std::int64_t requestNumber = 0;
};

struct ManualProgress {
  std::uint8_t kind = 0;
  std::int64_t done = 0, total = 0;
};

void initManualBuild();
// Queues a copy of the job. A waiting job of the same kind is replaced when neither has an
// output path; every file to write is carried out.
void postManualJob(const ManualJob& job);
// All results finished since the last call, in completion order.
std::vector<ManualResult> takeManualResults();
ManualProgress manualProgress();
bool manualBusy();
// Stops the worker and joins it: a layout under way ends with "stopped" and writes no file.
// The next post starts the worker again.
void stopManualBuild();

}  // namespace torlen
