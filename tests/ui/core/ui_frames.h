#pragma once

// A UI context on a window without a native window and a renderer without GPU objects, driven
// by the driver's synthetic events; frames that draw nothing need no GPU.

#include <vector>

#include "support/ui_driver.h"
#include "ui/core/core.h"

namespace torlen::test {

struct UiFrames {
  OsWindowRef window = std::make_shared<OsWindow>();
  Renderer2DRef renderer = std::make_shared<Renderer2D>();
  UiContextRef ctx;
  explicit UiFrames(double scale = 1, int width = 800, int height = 600) {
    window->width = width;
    window->height = height;
    window->scale = scale;
    ctx = newUiContext(window, renderer, nullptr, nullptr);
  }
  UiContext& operator*() { return *ctx; }
  UiContext* operator->() { return ctx.get(); }
  void feed(const InputEvent& e) { feedInputEvent(*ctx, e); }
  void begin(double dt = 1.0 / 60) { beginUiFrame(*ctx, dt); }
  void end() {
    renderer->vertices.clear();
    endUiFrame(*ctx);
  }
};

}  // namespace torlen::test
