#pragma once

// Printing page documents. With the desktop's print dialog (the portal), it chooses the printer,
// pages and copies, and the pages are rasterised and sent one per frame; without it the
// program's own Print dialog lists the CUPS printers and hands CUPS the document as a PDF.

#include <string>

#include "pages/pagedoc/pagedoc.h"
#include "state/app_state.h"

namespace torlen {

// A job runs: the Print buttons are disabled.
bool isPrinting(const AppState& app);
// The Print buttons' action: nothing while a job runs or for a document without pages.
void startPrinting(AppState& app, PrintKind kind, PageDocPtr doc);
// Once a frame: sends at most one page, finishes jobs and the manual's hand-off to CUPS.
void printNextPage(AppState& app);
// "Torlen User Manual", the quote's title (else "Quote"), or the project's name followed by
// " - Setup and Tool Sheets" ("Setup and Tool Sheets" without a name).
std::string printJobTitle(const AppState& app, PrintKind kind);
// The IPP media name of the document's first page: "Letter" for 8.5 x 11 in either way up,
// "A4" for any other page, empty without pages.
std::string printMediaName(const PageDoc& doc);
// A line the print dialogs of the manual and the sheets may show; empty here.
std::string printHint();
// The program's own Print dialog, drawn while its window is open; its size at UI scale 1.
void printDialog(AppState& app);
inline constexpr int kPrintDialogWidth = 440, kPrintDialogHeight = 270;
// Its title: "Print Manual", "Print Quote", "Print Invoice" or "Print Sheets".
std::string printDialogTitle(const AppState& app);
// At quit: finishes a running job within seconds, driving it every 2 ms; what still runs then
// is cancelled, its temporary file removed, and "Torlen: shutdown: printing was cancelled:
// <title>" written on standard error.
void finishPrintingForQuit(AppState& app, double seconds);

}  // namespace torlen
