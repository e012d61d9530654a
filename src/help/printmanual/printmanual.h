#pragma once

// The Print Manual dialog and the manual build worker's jobs: the manual laid out as pages for
// the preview and the printer, saved as a PDF, and the worker's results taken once a frame for
// the whole help (book loads included).

#include <string>

#include "help/manualbuild/manualbuild.h"
#include "state/app_state.h"

namespace torlen {

inline constexpr const char* kManualVersion = "1.1.2";
inline constexpr const char* kManualFileName = "Torlen User Manual.pdf";

// Opens the dialog, laying the manual out unless a layout runs.
void openPrintManual(AppState& app);
// The same from the help viewer; brings the main window forward when Help has its own window.
void openPrintManualFromHelp(AppState& app);
// Draws the dialog for one frame while it is open.
void printManualWindow(AppState& app);
// The chosen file of "Save PDF...": the manual is written there on the worker.
void saveManualPdf(AppState& app, const std::string& path);
// Once a frame: the worker's results and progress.
void pollManualJobs(AppState& app);
// At quit: until no manual work is outstanding or the seconds have passed.
void waitForManualWork(AppState& app, double seconds);
// A layout of the whole manual on the paper of the settings; an output path writes it there.
ManualJob makeManualJob(AppState& app, const std::string& outputPath);
// Outstanding manual work: a book load, a preview layout, a save or the printer's PDF.
bool manualWorkOutstanding(const AppState& app);

}  // namespace torlen
