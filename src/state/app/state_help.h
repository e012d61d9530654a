#pragma once

// The help viewer and the printed manual.

#include "state/app/state_base.h"

namespace torlen {

// The help viewer: the loaded book, where it is, its history, the search field's query and
// the worker's answers, and the page view's scroll and kept layout. The UI thread's only.
struct HelpViewerState {
  std::shared_ptr<const HelpBook> helpBook;
  bool helpLoading = false;  // a load was queued and its result not taken yet
  std::int64_t helpTopic = 0;
  std::int64_t helpScrollTo = -1;  // the topic whose heading the page scrolls to next; -1 none
  std::int64_t helpPendingTopic = -1;
  std::string helpPendingId;
  std::vector<std::int64_t> helpBack, helpForward;  // newest last
  std::int64_t helpNavCount = 0;
  std::string helpQuery, helpPostedQuery;
  std::shared_ptr<const HelpBook> helpPostedBook;  // whose entries the search worker has
  std::vector<HelpSearchHit> helpResults;
  std::string helpResultsQuery;
  std::vector<std::vector<std::string>> helpSnippetLines;
  std::string helpSnippetQuery;  // with helpSnippetWidth, what the snippet lines were made for
  double helpSnippetWidth = -1;
  std::vector<std::string> helpTerms;
  bool helpFocusSearch = false;
  bool helpShowContents = false;
  // The page view.
  double helpScroll = 0;
  RichLayout helpLayout;
  RichLayoutCache helpLayoutCache;
  std::int64_t helpLayoutChapter = -1;
  double helpLayoutWidth = -1;
  // The help card: its topic in this pass (-1 none), the topic and text width its kept layout
  // was made for (topic -1: none kept), and the topic F1 found in another window (-1 none).
  std::int64_t helpCardTopic = -1;
  std::int64_t helpCardKeyTopic = -1;
  double helpCardKeyWidth = 0;
  RichLayout helpCardLayout;
  std::int64_t helpF1Topic = -1;
  // Opens the help at a topic index; unset until the help viewer exists, and the forms' help
  // buttons are drawn only while it is set.
  std::function<void(AppState& app, int topic)> showHelpTopic;
  // The shell's Help window: opened or raised (false when none could be made), found, closed.
  std::function<bool(AppState& app)> openWindow;
  std::function<bool(AppState& app)> windowShown;
  std::function<void(AppState& app)> closeWindow;
  std::function<void(AppState& app)> redrawWindow;
};

// A page of the Print Manual dialog's preview as a texture, for the document and scale it was
// made at.
struct ManualPreviewPage {
  std::shared_ptr<GpuTextureObject> texture;
  const PageDoc* doc = nullptr;
  double scale = 0;
};

struct PrintedManualState {
  std::shared_ptr<UiWindow> window;    // the Print Manual window; made with the state
  std::shared_ptr<PageDoc> manualDoc;  // the laid-out pages; none while a layout is made
  bool manualPreparing = false;
  std::int64_t manualSaves = 0;  // saves posted whose results have not come back
  double manualZoom = 0;  // preview pixels per mm times the UI scale; 0 or less fits the width
  std::int64_t manualRequestCount = 0;      // layout requests made; a result's generation
  std::vector<ManualPreviewPage> previews;  // by page
};

}  // namespace torlen
