#include "app/topwindows/topwindows.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/file_io.h"
#include "gpu/gpu.h"
#include "imaging/png/png.h"
#include "platform/exposures.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/render/render.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// An idle window is still drawn this often, in seconds; after input it is drawn this many
// frames whatever its UI asks.
constexpr double kIdleRedrawSeconds = 0.25;
constexpr std::int64_t kFramesAfterInput = 3;
constexpr double kMaxTopWindowStep = 0.1;

void makeMainWindowCurrentAgain(AppState& app) {
  if (app.window) makeWindowCurrent(*app.window);
}

bool topWindowOwnerClosed(const TopWindow& w) { return w.owner && !w.owner->open; }

bool topWindowListed(const AppState& app, const TopWindow* w) {
  return std::any_of(app.ownWindows.begin(), app.ownWindows.end(),
                     [w](const TopWindowRef& o) { return o.get() == w; });
}

// Raises the window and asks for its next frame: what opening it a second time does.
TopWindowRef raiseFoundTopWindow(const TopWindowRef& w) {
  if (w->window) bringToFront(*w->window);
  w->redraw = true;
  return w;
}

// Input that only moves over a window redraws that window, not the main one.
bool pointerOnlyInput(InputEventKind kind) {
  return kind == ieMouseMove || kind == ieWheel || kind == ieTouchScroll || kind == ieRotate;
}

}  // namespace

TopWindowRef currentTopWindow(const AppState& app) { return app.drawingOwnWindow; }

TopWindowRef newTopWindow(AppState& app, std::string_view title, int width, int height,
                          const OsWindowRef& above) {
  if (!app.window) return nullptr;
  OsWindowRef parent = above ? above : app.window;
  for (const TopWindowRef& w : app.ownWindows)
    if (!above && w->window && !w->closing && hasInputFocus(*w->window)) {
      parent = w->window;
      break;
    }
  OsWindowRef os;
  try {
    os = openChildOsWindow(app.window, title, width, height, above);
    makeWindowCurrent(*os);
    auto w = std::make_shared<TopWindow>();
    w->renderer = newRenderer2D();
    const UiContext* main = app.ui.get();
    w->ui = newUiContext(os, w->renderer, main ? main->regularAtlas : nullptr,
                         main ? main->boldAtlas : nullptr);
    if (main) {
      w->ui->theme = main->theme;
      w->ui->helpHook = main->helpHook;
      w->ui->labelHook = main->labelHook;
    }
    setDarkTitleBar(*os, app.settings.darkTheme);
    setTopWindowIcon(app, *os);
    w->window = os;
    w->framesToDraw = kFramesAfterInput;
    w->redraw = true;
    w->lastDrawn = 0;
    w->lastFrame = elapsedSeconds();
    w->parent = std::move(parent);
    app.ownWindows.push_back(w);
    makeMainWindowCurrentAgain(app);
    return w;
  } catch (const OSError&) {
    // A window whose graphics did not start is not left on the screen.
    if (os) closeOsWindow(*os);
    makeMainWindowCurrentAgain(app);
    return nullptr;
  }
}

TopWindowRef openTopWindowForKey(AppState& app, std::int64_t key, std::string_view title, int width,
                                 int height) {
  if (TopWindowRef found = findTopWindowByKey(app, key)) return raiseFoundTopWindow(found);
  TopWindowRef w = newTopWindow(app, title, width, height);
  if (w) w->key = key;
  return w;
}

TopWindowRef openTopWindowForOwner(AppState& app, const std::shared_ptr<UiWindow>& owner,
                                   std::string_view title, int width, int height,
                                   std::function<void(AppState&)> content,
                                   const OsWindowRef& above) {
  if (TopWindowRef found = findTopWindow(app, owner)) return raiseFoundTopWindow(found);
  TopWindowRef w = newTopWindow(app, title, width, height, above);
  if (!w) return nullptr;
  w->owner = owner;
  w->content = std::move(content);
  w->ui->hostedWindow = owner;
  if (owner) owner->inOwnWindow = true;
  return w;
}

TopWindowRef findTopWindowByKey(AppState& app, std::int64_t key) {
  for (const TopWindowRef& w : app.ownWindows)
    if (!w->owner && w->key == key && !w->closing) return w;
  return nullptr;
}

TopWindowRef findTopWindow(AppState& app, const std::shared_ptr<UiWindow>& owner) {
  if (!owner) return nullptr;
  for (const TopWindowRef& w : app.ownWindows)
    if (w->owner == owner && !w->closing) return w;
  return nullptr;
}

void closeTopWindow(AppState& app, const TopWindowRef& window) {
  if (!window) return;
  if (window == app.drawingOwnWindow) {
    window->closing = true;
    return;
  }
  auto at = std::find(app.ownWindows.begin(), app.ownWindows.end(), window);
  if (at == app.ownWindows.end()) return;
  const TopWindowRef held = *at;  // the list's reference, dropped when this call ends
  app.ownWindows.erase(at);
  TopWindow& w = *held;
  if (w.owner) w.owner->inOwnWindow = false;
  if (w.window) {
    if (app.window && modalChild(*app.window) == w.window) setModalChild(*app.window, nullptr);
    for (const TopWindowRef& other : app.ownWindows)
      if (other->window && modalChild(*other->window) == w.window)
        setModalChild(*other->window, nullptr);
    if (hasInputFocus(*w.window)) {
      OsWindow* back = app.window.get();
      for (const TopWindowRef& other : app.ownWindows)
        if (other->window && other->window == w.parent && !other->closing) {
          back = other->window.get();
          break;
        }
      if (back) bringToFront(*back);
    }
    makeWindowCurrent(*w.window);
    if (w.renderer) releaseRenderer2DGpu(*w.renderer);
    closeOsWindow(*w.window);
  }
  makeMainWindowCurrentAgain(app);
}

void closeAllTopWindows(AppState& app) {
  // From a copy: a window being drawn is only marked, and stays in the list until its frame ends.
  std::vector<TopWindowRef> windows = app.ownWindows;
  while (!windows.empty()) {
    const TopWindowRef w = std::move(windows.back());
    windows.pop_back();
    closeTopWindow(app, w);
  }
}

bool dispatchTopWindows(AppState& app, const TopWindowDraw& draw, const TopWindowClose& close,
                        const TopWindowDrop& drop) {
  bool result = false;
  // Handlers may open and close windows, also ones before the current one: each round takes the
  // first listed window not yet dispatched, found by identity, so none is skipped or
  // dispatched twice. The held references keep a closed window's address from going to a new one.
  std::vector<TopWindowRef> done;
  for (;;) {
    auto next =
        std::find_if(app.ownWindows.begin(), app.ownWindows.end(), [&done](const TopWindowRef& w) {
          return std::find(done.begin(), done.end(), w) == done.end();
        });
    if (next == app.ownWindows.end()) break;
    const TopWindowRef window = *next;
    done.push_back(window);
    TopWindow& w = *window;
    if (topWindowOwnerClosed(w) || !w.window) {
      closeTopWindow(app, window);
      result = true;
      continue;
    }
    std::vector<InputEvent> events = std::move(w.heldInput);
    w.heldInput.clear();
    for (InputEvent& e : pollWindowEvents(*w.window)) events.push_back(std::move(e));
    const std::size_t taken = inputForOneFrame(events);
    for (std::size_t i = 0; i < taken; ++i) {
      const InputEvent& e = events[i];
      if (e.kind == ieFileDrop) {
        if (drop) drop(app, window, e.path);
      } else if (w.ui) {
        feedInputEvent(*w.ui, e);
      }
      if (!pointerOnlyInput(e.kind)) result = true;
    }
    w.heldInput.assign(std::make_move_iterator(events.begin() + static_cast<std::ptrdiff_t>(taken)),
                       std::make_move_iterator(events.end()));
    if (!events.empty()) w.framesToDraw = kFramesAfterInput;
    // An uncovered window no longer shows the frame it was left with (a window manager maps a
    // new window after its own work, and may drop what was drawn before): it is drawn again.
    const std::int64_t exposures = windowExposures();
    if (exposures != w.exposuresSeen) {
      w.exposuresSeen = exposures;
      w.redraw = true;
      if (w.renderer) w.renderer->drawnChanges = -1;  // drawn whole, not left out as unchanged
    }
    if (!w.heldInput.empty()) result = true;
    if (w.window->closeRequested) {
      w.window->closeRequested = false;
      if (close) close(app, window);
      if (!topWindowListed(app, &w)) continue;
    }
    if (!isMinimized(*w.window) &&
        (w.framesToDraw > 0 || w.redraw || (w.ui && w.ui->activeId != 0) ||
         elapsedSeconds() - w.lastDrawn > kIdleRedrawSeconds))
      drawTopWindowFrame(app, window, draw);
    if (w.closing || topWindowOwnerClosed(w)) {
      closeTopWindow(app, window);
      result = true;
    }
  }
  return result;
}

void windowDrawsMadeElsewhere(AppState& app, const Renderer2D* drawer, std::int64_t made) {
  if (made <= 0) return;
  const auto excuse = [&](Renderer2D* r) {
    if (r && r != drawer && r->drawnChanges >= 0) r->drawnWindowDraws += made;
  };
  excuse(app.renderer.get());
  for (const TopWindowRef& w : app.ownWindows)
    if (w) excuse(w->renderer.get());
}

void drawTopWindowFrame(AppState& app, const TopWindowRef& window, const TopWindowDraw& draw) {
  TopWindow& w = *window;
  const std::int64_t drawsBefore = gpuWindowDraws();
  const double now = elapsedSeconds();
  const double dt = std::clamp(now - w.lastFrame, 0.0, kMaxTopWindowStep);
  w.lastDrawn = w.lastFrame = now;
  if (!w.window || !w.ui || !w.renderer) return;
  UiContext& ui = *w.ui;
  const UiContextRef mainUi = app.ui;
  const Renderer2DRef mainRenderer = app.renderer;
  // The first error wins; whatever happens, the main window gets its UI back, the window is
  // presented and the main window's context is current again.
  std::exception_ptr failure;
  try {
    makeWindowCurrent(*w.window);
    if (mainUi) {
      ui.theme = mainUi->theme;
      ui.zoom = mainUi->zoom;
    }
    const Color clear = ui.theme.disabledFill;  // the theme's first colour
    beginWindowFrame(w.window->width, w.window->height, clear.r, clear.g, clear.b, 1, false);
    app.ui = w.ui;
    app.renderer = w.renderer;
    app.drawingOwnWindow = window;
    // A frame equal to the one the window shows is neither drawn nor presented (an idle window
    // is run every quarter second). A frame read back before its present is always drawn.
    w.renderer->reuseUnchanged = !w.afterFrame;
    beginUiFrame(ui, dt);
    const UiRect rect{0, 0, static_cast<double>(w.window->width),
                      static_cast<double>(w.window->height)};
    fillRect(*w.renderer, rect, ui.theme.panelFill);  // and its second
    if (draw) draw(app, window, rect);
    drawTooltip(ui);
    endUiFrame(ui);
  } catch (...) {
    failure = std::current_exception();
  }
  app.drawingOwnWindow = nullptr;
  if (mainUi) mainUi->theme = ui.theme;  // a theme chosen in the window reaches the main one
  app.ui = mainUi;
  app.renderer = mainRenderer;
  w.redraw = ui.needsFrame;
  if (w.framesToDraw > 0) --w.framesToDraw;
  const bool unchanged = !failure && w.renderer->reuseUnchanged && w.renderer->frameUnchanged;
  w.renderer->reuseUnchanged = false;
  if (failure) w.renderer->drawnChanges = -1;
  try {
    if (w.afterFrame) w.afterFrame(w);
    if (!unchanged) presentWindow(*w.window);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  makeMainWindowCurrentAgain(app);
  windowDrawsMadeElsewhere(app, w.renderer.get(), gpuWindowDraws() - drawsBefore);
  if (failure) std::rethrow_exception(failure);
}

void setTopWindowIcon(AppState& app, OsWindow& window) {
  if (app.assetsDir.empty()) return;
  const std::filesystem::path path = std::filesystem::path(app.assetsDir) / "icon.png";
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return;
  try {
    const ImagePtr image = readPngFile(path);
    if (!image || image->channels != 4 || image->width <= 0) return;
    const Bytes png = readWholeFile(path);
    setWindowIcon(window, static_cast<int>(image->width), static_cast<int>(image->height),
                  image->pixels, png);
  } catch (const ValueError&) {
  } catch (const IOError&) {}
}

}  // namespace torlen
