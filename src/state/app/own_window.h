#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/input_event.h"

namespace torlen {

struct AppState;
struct OsWindow;
struct UiContext;
struct Renderer2D;
struct UiWindow;

// An extra top-level window of the program, shared by counted reference. Its last reference
// releases, in this order, the parent window, what content and afterFrame captured, the owner,
// the renderer, the UI context and the OS window.
struct OwnWindow {
  std::int64_t key = -1;  // what the window shows, as its opener numbers it; -1 for an owner's
  std::shared_ptr<OsWindow> window;
  std::shared_ptr<UiContext> ui;
  std::shared_ptr<Renderer2D> renderer;
  std::int64_t framesToDraw = 0;    // drawn whatever the input while above 0
  bool redraw = false;              // the window asked for another frame, or an opener for it
  std::int64_t exposuresSeen = -1;  // windowExposures when it was last dispatched
  // Input the last frame did not take (a frame takes events up to the first that may move the
  // focus); the next frame is drawn at once with them.
  std::vector<InputEvent> heldInput;
  // Clock readings (elapsedSeconds) of the last drawn frame: lastDrawn paces an idle window,
  // lastFrame gives the next time step.
  double lastDrawn = 0, lastFrame = 0;
  std::function<void(OwnWindow&)> afterFrame;  // optional; before the frame is presented
  bool closing = false;                        // closed once its frame has ended; lookups skip it
  std::shared_ptr<UiWindow> owner;             // optional: the in-app window this one shows
  std::function<void(AppState&)> content;      // draws an owner's content
  std::shared_ptr<OsWindow> parent;            // gets the focus back
  std::int64_t further = -1;
};

using OwnWindowRef = std::shared_ptr<OwnWindow>;

// Drops one reference (none: nothing happens); the last destroys the window's record.
void destroyOwnWindow(OwnWindowRef& window);
// The top-level window that shows the in-app window owner and is not closing, or none.
OwnWindowRef ownWindowShowing(const AppState& app, const std::shared_ptr<UiWindow>& owner);

}  // namespace torlen
