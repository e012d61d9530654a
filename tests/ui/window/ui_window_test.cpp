// Oracle: the X server (Xvfb) and xdotool moving the real pointer and typing: the frame order
// runs end to end on a platform window, input events folded into the UI context.
#include <chrono>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "gpu/gpu_atlas.h"
#include "support/egl_context.h"
#include "support/test_support.h"
#include "support/x_server.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

const auto* kXServer = testing::AddGlobalTestEnvironment(new test::XServerEnvironment);

constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Seen {
  bool hovered = false, pressed = false, clicked = false, doubled = false, keyQ = false,
       typedQ = false;
  Vec2 mouse;
};

TEST(UiWindow, PointerClicksAndKeysReachTheFrame) {
  test::releaseOffscreenGlContext();
  OsWindowRef w = openOsWindow("Torlen UI frame", 300, 200, false);
  ASSERT_NE(w, nullptr);
  makeWindowCurrent(*w);
  Renderer2DRef renderer = newRenderer2D();
  GlyphAtlasPtr regular = loadGlyphAtlas(kRegular, gpuAtlasTextureMaker());
  UiContextRef ctx = newUiContext(w, renderer, regular, regular);
  const UiRect cell{50, 50, 100, 40};
  Seen seen;
  auto last = std::chrono::steady_clock::now();
  const auto frame = [&] {
    for (const InputEvent& e : pollWindowEvents(*w)) feedInputEvent(*ctx, e);
    const auto now = std::chrono::steady_clock::now();
    beginUiFrame(*ctx, std::chrono::duration<double>(now - last).count());
    last = now;
    makeWindowCurrent(*w);
    beginWindowFrame(w->width, w->height, 0.1, 0.1, 0.1, 1, false);
    const Interaction i = interact(*ctx, widgetId(*ctx, "cell"), cell);
    fillRoundRect(*renderer, cell, 4, i.hovered ? ctx->theme.hoverFill : ctx->theme.buttonFill);
    drawUiText(*ctx, "Cell", cell, ctx->theme.textColor, 0.5, 0, false);
    seen.hovered |= i.hovered;
    seen.pressed |= i.pressed;
    seen.clicked |= i.clicked;
    seen.doubled |= ctx->doubleClicked[1];
    seen.keyQ |= keyPressed(*ctx, keyQ, 0, true);
    for (std::int64_t c : ctx->typedText) seen.typedQ |= c == 'q';
    seen.mouse = ctx->mouse;
    drawTooltip(*ctx);
    endUiFrame(*ctx);
    presentWindow(*w);
  };
  const auto until = [&](auto done) {
    return test::waitUntil([&] {
      frame();
      return done();
    });
  };
  char id[32];
  std::snprintf(id, sizeof id, "%lu", static_cast<unsigned long>(w->native->native));
  ASSERT_TRUE(until([&] { return w->width > 0; }));
  test::runOrFail(std::string("xdotool mousemove --window ") + id + " 100 70");
  EXPECT_TRUE(until([&] { return seen.hovered; }));
  EXPECT_EQ(seen.mouse.x, 100);
  EXPECT_EQ(seen.mouse.y, 70);
  EXPECT_FALSE(seen.pressed || seen.clicked);
  test::runOrFail("xdotool mousedown 1");
  EXPECT_TRUE(until([&] { return seen.pressed; }));
  EXPECT_FALSE(seen.clicked);
  test::runOrFail("xdotool mouseup 1");
  EXPECT_TRUE(until([&] { return seen.clicked; }));
  EXPECT_FALSE(seen.doubled);
  test::runOrFail("xdotool sleep 0.5 click --repeat 2 --delay 60 1");
  EXPECT_TRUE(until([&] { return seen.doubled; }));
  test::runOrFail(std::string("xdotool key --window ") + id + " q");
  EXPECT_TRUE(until([&] { return seen.keyQ && seen.typedQ; }));
  releaseRenderer2DGpu(*renderer);
  freeGpuTexture(static_cast<const GpuAtlasTexture&>(*regular->texture).texture());
  closeOsWindow(*w);
  std::weak_ptr<UiContext> weak = ctx;
  ctx.reset();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace torlen
