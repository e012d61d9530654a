#pragma once

// The CUPS back end: libcups loaded at run time, the printer list, one PDF handed over with its
// IPP attributes, and the temporary PDF.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/app_state.h"

namespace torlen {

using PrintOptions = std::vector<std::pair<std::string, std::string>>;

// The file names libcups is looked for under, in order: "libcups.so.2", "libcups.so",
// "libcups.so.3". Setting them forgets an earlier search.
void setCupsLibraryNames(std::vector<std::string> names);
// Looks for the library once: the first name that loads decides, and one that lacks
// cupsGetDests, cupsFreeDests or cupsPrintFile makes printing unavailable.
bool loadCups();
bool hasCups();
// How many searches were made since the names were set.
int cupsLoadAttempts();

std::vector<CupsPrinter> listPrinters();
// info when it is not empty and differs from the queue's name, else that name; an instance
// follows it with "/" and the instance's name, as q/draft or Office laser/draft.
std::string printerLabel(const CupsPrinter& printer);
// (true, "job N") or (false, the reason). A printer "queue/instance" prints on the queue with
// the instance's options first; the options given win.
std::pair<bool, std::string> cupsPrintPdf(std::string_view printer, const std::string& path,
                                          std::string_view title, const PrintOptions& options);

// A new empty file of our own (created exclusively, mode 0600), "torlen-print-<pid>-XXXXXX.pdf"
// in $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp. Raises IOError when none can be made.
std::string printTempPath();
// Writes the bytes into that file without following a link put in its place.
void writePrintFile(const std::string& path, std::string_view bytes);

// Hands the file to the print state's jobPrinter with its jobOptions, removes it and reports.
void sendPdfToPrinter(AppState& app, const std::string& path);
// Prints the document of the print state's kind through CUPS; the manual is handed to the
// manual worker first.
void printViaCups(AppState& app);

}  // namespace torlen
