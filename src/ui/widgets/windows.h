#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "ui/core/core.h"

namespace torlen {

// The lasting state of one floating window or dialog, owned by the panel or dialog that shows
// it and passed to beginWindow every frame. The application opens the window by setting open;
// the close button and Escape clear it.
struct UiWindow {
  double x = 0, y = 0;  // top-left corner, screen pixels
  double width = 0, height = 0;
  bool open = false;
  bool dragging = false;
  // Mouse minus the corner while the title bar is dragged; the bottom-right corner minus the
  // mouse while the grip is.
  double dragOffsetX = 0, dragOffsetY = 0;
  bool userMoved = false;  // dragged once: automatic re-centring keeps y from then on
  bool fitted = false;     // shrunk to fit a screen too small for it
  UiRect restore;          // a resizable window's rectangle before it was fitted
  std::int64_t recentreFrames = 0;
  double measuredFooterHeight = 0;  // what the footer needed when last measured
  std::int64_t footerStamp = 0;     // the context's stackedRows when the footer was begun
  bool sized = false;               // has its first size and position
  double contentHeight = 0;         // measured by the last endWindow
  double footerHeight = 0;          // reserved at the content's bottom; 0 without a footer
  std::int64_t lastFrame = -1;      // the context's frameCount when last drawn
  // Shown in an OS window of its own: only the context whose hostedWindow it is draws it.
  bool inOwnWindow = false;
  // When set, the only context that may draw the window; one that has gone draws it nowhere.
  std::weak_ptr<UiContext> owner;
};

UiWindowRef newUiWindow();

// Opens the window's bracket; name makes its ids ("win", "windrag", "wingrip", "winclose" and
// "scrollwin" followed by it), the default size is in pixels (already times the UI scale).
// Returns true when the window is drawn this frame (also in the frame its close button or
// Escape closed it): the caller lays out the content in the current layout area and calls
// endWindow. Returns false, having pushed and drawn nothing, when the window is closed or not
// drawn by this context. modal blocks (and with dim darkens) everything below, and Escape closes
// the topmost modal window; closable shows the close button; resizable shows the grip and keeps
// a restore rectangle.
bool beginWindow(UiContext& ctx, std::string_view name, std::string_view title,
                 const UiWindowRef& window, double defaultWidth, double defaultHeight, bool modal,
                 bool closable, bool resizable, bool dim);
// A window was on top in the last frame (a modal one, or a closable one that is not modal): an
// Escape of this frame is that window's, and what lies below leaves it alone.
bool windowTakesEscape(const UiContext& ctx);
// Closes the window begun last; with no window open it pops one id and one area. The window
// its context hosts in an OS window of its own closes on an Escape its content left unused, and
// so does a closable window that is not modal when it was the top one of the last frame
// (`lastTopWindowId`) and no modal window was up.
void endWindow(UiContext& ctx);
// The content rectangle of the innermost window (x and width of its column, the y of its
// scrolled top, the visible height); the current layout area's rectangle when none is open.
UiRect windowContentRect(UiContext& ctx);
// Ends the window's content region and measures its height: endWindow calls it, and the window
// footer before it opens its strip (then marking the record's footer as begun).
void endWindowScroll(UiContext& ctx, UiContext::WindowEntry& record);

}  // namespace torlen
