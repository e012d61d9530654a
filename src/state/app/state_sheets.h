#pragma once

// Setup sheets, quotes and the notes window.

#include "state/app/state_base.h"

namespace torlen {

// How the Setup and Tool Sheets window shows the pages.
struct SheetsView {
  double zoom = 0;         // pixels per mm, times the UI scale; 0 or less fits the width
  bool showPages = false;  // narrow layout: the pages instead of the choices
};

struct SetupSheetsState {
  std::shared_ptr<PageDoc> sheetsDoc;  // the last built sheets; absent until the first build
  SheetsView sheetsView;
  std::shared_ptr<UiWindow> sheetsWindow;  // made with the state
  // Why the window's last build failed; it builds again only when asked to, not every frame.
  std::string buildError;
  bool buildFailed = false;
  // The pictures of notes references, by their cache key; none for one that cannot be read.
  std::map<std::string, std::shared_ptr<PageImageObject>> notesPictures;
};

// What the setup and tool sheets hold; kept until the program ends, never saved.
struct SheetOptions {
  bool setupSheet = true;
  bool toolSheet = true;
  bool layoutDrawing = true;  // the job layout drawing on the setup sheet
  std::string operatorNotes;  // printed in the setup sheet's Notes section
  bool projectNotes = true;
  bool allSheets = true;  // every material sheet; false: only the one being worked on
};

// The sheet header's picture and the file it was read from.
struct SheetLogoCache {
  std::string path;
  std::shared_ptr<PageImageObject> image;
};

// A 3D model's picture on the sheets, by component id, with the content key it was made for.
struct SheetComponentPicture {
  std::string key;
  std::shared_ptr<PageImageObject> image;
};
using SheetComponentPictures = std::map<std::int64_t, SheetComponentPicture>;

// The Quote window's state, shared by the window and the routines that lay out, print and save
// its pages; never saved.
struct QuoteWindowState {
  std::shared_ptr<UiWindow> window;  // made with the state
  std::int64_t selectedQuote = 0;    // clamped to the document's quotes in every frame
  std::shared_ptr<PageDoc> quotePages;
  // The project the pages were laid out for. Held weakly: a project opened after this one was
  // closed may take its memory, and must not pass for it.
  std::weak_ptr<Document> pagesDocument;
  double pageZoom = 0;                      // pixels per mm with the UI scale; 0 fits the width
  bool showPages = false;                   // narrow layout: the pages stand in for the form
  std::vector<std::string> closedSections;  // titles of folded form sections
  bool deleteArmed = false;
  bool showInvoice = false;  // the invoice, not the quote, is shown, printed and saved
  bool deleteInvoiceArmed = false;
  bool pagesDirty = false;           // the pages must be laid out again
  std::uint64_t lastPagesStamp = 0;  // quotePagesStamp after the last layout
  std::int64_t pagesLaidOut = 0;     // layouts so far
  // The last layout that raised, and what it was tried for: it is not tried again until the
  // pages are marked dirty, the stamp changes or another quote (or side) is shown.
  std::string layoutFailure;  // "Could not lay out the quote: <reason>"; empty after a success
  std::uint64_t failedStamp = 0;
  std::int64_t failedQuote = -1;
  bool failedInvoice = false;
  // The pages as the window's preview draws them: one texture a page, made for these pages at
  // this many pixels per mm.
  std::vector<std::shared_ptr<GpuTextureObject>> previewTextures;
  std::weak_ptr<PageDoc> previewPages;
  double previewZoom = 0;
};

// The Project Notes window.
struct NotesWindowState {
  std::shared_ptr<UiWindow> window;  // made with the state
};

}  // namespace torlen
