#include "support/ui_driver.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "gpu/gl/gl_types.h"
#include "gpu/gpu_atlas.h"
#include "gpu/graphics_api.h"
#include "gpu/vulkan/vulkan_steps.h"
#include "imaging/png/png.h"
#include "platform/x11/x11.h"
#include "support/egl_context.h"
#include "support/test_support.h"

namespace torlen::test {

namespace {

constexpr double kFrameTime = 1.0 / 60;
constexpr const char* kRegularFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Two calls the platform layer does not offer, looked up in the libraries it has loaded:
// resizing the window (no window manager runs under Xvfb, so the size takes at once) and
// leaving no GLX context current, so that the off-screen EGL context of other tests can be.
template <class F>
F loadedFunction(const char* library, const char* name) {
  void* handle = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  return handle ? reinterpret_cast<F>(::dlsym(handle, name)) : nullptr;
}

void resizeNativeWindow(unsigned long window, int width, int height) {
  using Resize = int (*)(void*, unsigned long, unsigned, unsigned);
  using Flush = int (*)(void*);
  static const auto resize = loadedFunction<Resize>("libX11.so.6", "XResizeWindow");
  static const auto flush = loadedFunction<Flush>("libX11.so.6", "XFlush");
  ASSERT_TRUE(resize && flush);
  resize(nativeDisplay(), window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  flush(nativeDisplay());
}

// Frames whose pixels nobody reads draw nothing into the window: GL_RASTERIZER_DISCARD drops
// their primitives and clears before the software renderer shades a pixel (most of a frame's
// time on llvmpipe), while the widgets still lay out, take input and keep their state as in a
// drawn frame. Pictures the frame renders off screen (a simulation's heights, a preview) are
// made as ever: the discard holds only while this context draws into the window, which the
// framebuffer bindings of the gpu layer tell (its entry point is wrapped for those frames).
namespace discarding {

using gl::GLenum;
using gl::GLint;
using gl::GLuint;
using Bind = void (*)(GLenum, GLuint);
Bind realBind = nullptr;
void* context = nullptr;
bool intoWindow = true;

void* currentContext() {
  using Current = void* (*)();
  static const auto current = loadedFunction<Current>("libGL.so.1", "glXGetCurrentContext");
  return current ? current() : nullptr;
}

void apply() {
  constexpr GLenum kRasterizerDiscard = 0x8C89;
  (intoWindow ? gl::glEnable : gl::glDisable)(kRasterizerDiscard);
}

void bindSeen(GLenum target, GLuint framebuffer) {
  realBind(target, framebuffer);
  constexpr GLenum kFramebuffer = 0x8D40, kDrawFramebuffer = 0x8CA9;
  if ((target != kFramebuffer && target != kDrawFramebuffer) || currentContext() != context)
    return;
  intoWindow = framebuffer == 0;
  apply();
}

}  // namespace discarding

void releaseWindowContext() {
  using MakeCurrent = int (*)(void*, unsigned long, unsigned long, void*);
  static const auto makeCurrent =
      loadedFunction<MakeCurrent>("libGL.so.1", "glXMakeContextCurrent");
  if (makeCurrent && nativeDisplay()) makeCurrent(nativeDisplay(), 0, 0, nullptr);
}

void freeAtlasTexture(const GlyphAtlasPtr& atlas) {
  if (atlas && atlas->texture)
    freeGpuTexture(static_cast<const GpuAtlasTexture&>(*atlas->texture).texture());
}

int channelByte(float v) {
  return static_cast<int>(std::lround(std::clamp(static_cast<double>(v), 0.0, 1.0) * 255));
}

// Saves the last picture of a failed test that ran frames.
class FailurePictures : public testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const testing::TestInfo& info) override;
};

bool gRanFrames = false;

void FailurePictures::OnTestEnd(const testing::TestInfo& info) {
  const bool ran = gRanFrames;
  gRanFrames = false;
  if (!ran || !info.result()->Failed()) return;
  const UiPicture& p = UiDriver::get().picture();
  if (p.rgba.empty()) return;
  std::error_code ignored;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "torlen-ui-failures";
  std::filesystem::create_directories(dir, ignored);
  const auto path = dir / (std::string(info.test_suite_name()) + "." + info.name() + ".png");
  p.savePng(path);
  std::printf("The last frame of the failed test is in %s\n", path.c_str());
}

}  // namespace

void discardWindowDrawing(bool discard) {
  if (!gl::glEnable || !gl::glBindFramebuffer || graphicsApi() == gaVulkan) return;
  const bool wrapped = gl::glBindFramebuffer == &discarding::bindSeen;
  if (discard && !wrapped) {
    constexpr gl::GLenum kDrawFramebufferBinding = 0x8CA6;
    gl::GLint bound = 0;
    gl::glGetIntegerv(kDrawFramebufferBinding, &bound);
    discarding::context = discarding::currentContext();
    discarding::intoWindow = bound == 0;
    discarding::realBind = gl::glBindFramebuffer;
    gl::glBindFramebuffer = &discarding::bindSeen;
    discarding::apply();
  } else if (!discard && wrapped) {
    gl::glBindFramebuffer = discarding::realBind;
    discarding::intoWindow = false;
    discarding::apply();
  }
}

InputEvent move(double x, double y) {
  InputEvent e;
  e.kind = ieMouseMove;
  e.x = x;
  e.y = y;
  return e;
}

InputEvent button(InputEventKind kind, double x, double y, std::uint8_t b) {
  InputEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.button = b;
  return e;
}

InputEvent key(InputEventKind kind, KeyCode k, std::uint8_t mods, bool repeat) {
  InputEvent e;
  e.kind = kind;
  e.key = k;
  e.mods = mods;
  e.repeat = repeat;
  return e;
}

InputEvent wheel(double x, double y, double notches) {
  InputEvent e;
  e.kind = ieWheel;
  e.x = x;
  e.y = y;
  e.dy = notches;
  return e;
}

InputEvent typed(char32_t rune) {
  InputEvent e;
  e.kind = ieText;
  e.rune = static_cast<std::int64_t>(rune);
  return e;
}

// ---- Scripts ----

UiScript& UiScript::next(int frames) {
  frame_ += frames;
  return *this;
}

UiScript& UiScript::wait(double seconds) {
  frame_ += 1;
  waits_.push_back({frame_, seconds});
  return *this;
}

UiScript& UiScript::add(const InputEvent& e) {
  steps_.push_back({frame_, e});
  return *this;
}

UiScript& UiScript::moveTo(double x, double y) { return add(move(x, y)); }
UiScript& UiScript::press(double x, double y, std::uint8_t b) {
  add(move(x, y));
  return add(button(ieMouseDown, x, y, b));
}
UiScript& UiScript::release(double x, double y, std::uint8_t b) {
  add(move(x, y));
  return add(button(ieMouseUp, x, y, b));
}
UiScript& UiScript::click(double x, double y, std::uint8_t b) {
  press(x, y, b);
  next();
  return release(x, y, b);
}
UiScript& UiScript::doubleClick(double x, double y) {
  click(x, y);
  next();
  return click(x, y);
}
UiScript& UiScript::wheelAt(double x, double y, double notches) {
  add(move(x, y));
  return add(wheel(x, y, notches));
}
UiScript& UiScript::keyPress(KeyCode k, std::uint8_t mods) {
  add(key(ieKeyDown, k, mods));
  return add(key(ieKeyUp, k, mods));
}
UiScript& UiScript::type(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) add(typed(nextCodePoint(utf8, i)));
  return *this;
}

double UiScript::extraTime(int frame) const {
  double t = 0;
  for (const auto& [f, seconds] : waits_)
    if (f == frame) t += seconds;
  return t;
}

// ---- Pictures ----

Rgba UiPicture::at(double x, double y) const {
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  if (ix < 0 || iy < 0 || ix >= width || iy >= height) return {-1, -1, -1, -1};
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(iy) * width + ix) * 4];
  return {p[0], p[1], p[2], p[3]};
}

bool UiPicture::near(double x, double y, Color c, int tolerance) const {
  const Rgba p = at(x, y), want = bytesOf(c);
  return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
         std::abs(p.b - want.b) <= tolerance;
}

namespace {

struct PixelSpan {
  int x0, y0, x1, y1;  // inclusive start, exclusive end
};

PixelSpan spanOf(const UiPicture& p, const UiRect& region) {
  if (region.w <= 0 || region.h <= 0) return {0, 0, p.width, p.height};
  return {std::max(0, static_cast<int>(std::floor(region.x))),
          std::max(0, static_cast<int>(std::floor(region.y))),
          std::min(p.width, static_cast<int>(std::ceil(region.x + region.w))),
          std::min(p.height, static_cast<int>(std::ceil(region.y + region.h)))};
}

}  // namespace

int UiPicture::count(Color c, const UiRect& region, int tolerance) const {
  const PixelSpan s = spanOf(*this, region);
  int n = 0;
  for (int y = s.y0; y < s.y1; ++y)
    for (int x = s.x0; x < s.x1; ++x) n += near(x, y, c, tolerance);
  return n;
}

UiRect UiPicture::differing(Color background, int tolerance, const UiRect& region) const {
  const Rgba bg = bytesOf(background);
  const PixelSpan s = spanOf(*this, region);
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (int y = s.y0; y < s.y1; ++y)
    for (int x = s.x0; x < s.x1; ++x) {
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      if (std::abs(p[0] - bg.r) > tolerance || std::abs(p[1] - bg.g) > tolerance ||
          std::abs(p[2] - bg.b) > tolerance) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  if (x1 < 0) return {};
  return {static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1 - x0 + 1),
          static_cast<double>(y1 - y0 + 1)};
}

void UiPicture::savePng(const std::filesystem::path& path) const {
  const Image image{width, height, 4, Bytes(rgba.begin(), rgba.end())};
  writeFile(path, encodePng(image, true));
}

Rgba bytesOf(Color c) {
  return {channelByte(c.r), channelByte(c.g), channelByte(c.b), channelByte(c.a)};
}

std::string describe(const Rgba& p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) +
         ", " + std::to_string(p.a) + ")";
}

// ---- The driver ----

UiDriver& UiDriver::get() {
  // Never destroyed: the window must go before the X server does, which the environment sees to.
  static UiDriver* driver = new UiDriver;
  return *driver;
}

void UiDriver::open() {
  // TORLEN_GRAPHICS=vulkan draws the window with Vulkan, as the program's start takes it.
  if (const char* api = std::getenv("TORLEN_GRAPHICS"); api && std::string_view(api) == "vulkan") {
    // The window system's libraries want a runtime folder of the user's.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
      static char folder[] = "/tmp/torlen-ui-vk-XXXXXX";
      ASSERT_TRUE(::mkdtemp(folder));
      ::setenv("XDG_RUNTIME_DIR", folder, 1);
      std::atexit([] { std::filesystem::remove_all(folder); });
    }
    setGraphicsApi(gaVulkan);
    vk::installVulkanWindowSurfaces();
  }
  releaseOffscreenGlContext();
  window_ = openOsWindow("Torlen UI tests", 640, 480, false);
  makeWindowCurrent(*window_);
  ASSERT_TRUE(waitUntil([&] {
    pollWindowEvents(*window_);
    return window_->width > 0;
  }));
  renderer_ = newRenderer2D();
  regular_ = loadGlyphAtlas(kRegularFace, gpuAtlasTextureMaker());
  bold_ = loadGlyphAtlas(kBoldFace, gpuAtlasTextureMaker());
}

void UiDriver::resize(int width, int height) {
  if (window_->width == width && window_->height == height) return;
  resizeNativeWindow(window_->native->native, width, height);
  ASSERT_TRUE(waitUntil([&] {
    pollWindowEvents(*window_);
    return window_->width == width && window_->height == height;
  })) << "the window did not take the size "
      << width << " x " << height;
  // The driver takes the drawable's new size at a buffer swap.
  makeWindowCurrent(*window_);
  presentWindow(*window_);
}

UiContext& UiDriver::setUp(int width, int height, bool dark, double scale) {
  if (!window_) open();
  releaseOffscreenGlContext();
  makeWindowCurrent(*window_);
  resetGpuState();
  resize(width, height);
  ctx_ = newUiContext(window_, renderer_, regular_, bold_);
  ctx_->theme = dark ? darkTheme() : lightTheme();
  ctx_->zoom = scale / window_->scale;
  ctx_->scale = scale;
  ctx_->windowWidth = width;
  ctx_->windowHeight = height;
  picture_ = UiPicture{};
  pictures_ = true;
  return *ctx_;
}

Color UiDriver::background() const { return ctx_->theme.panelFill; }

void UiDriver::frame(const UiFrame& ui, int index, double dt) {
  beginUiFrame(*ctx_, dt);
  const Color bg = background();
  beginWindowFrame(window_->width, window_->height, bg.r, bg.g, bg.b, 1, false);
  ui(*ctx_, index);
  drawTooltip(*ctx_);
  endUiFrame(*ctx_);
}

void UiDriver::readBack() {
  const int w = static_cast<int>(window_->width), h = static_cast<int>(window_->height);
  // One buffer for every read (a fresh one of a few MB a frame cost more in page faults than
  // the copy); the screen's rows come bottom first.
  static std::vector<std::uint8_t> bottomUp;
  bottomUp.resize(static_cast<std::size_t>(w) * h * 4);
  readScreenPixels(0, 0, w, h, bottomUp);
  picture_.width = w;
  picture_.height = h;
  picture_.rgba.resize(bottomUp.size());
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h; ++y)
    std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(row * (h - 1 - y)), row,
                picture_.rgba.begin() + static_cast<std::ptrdiff_t>(row * y));
}

const UiPicture& UiDriver::run(const UiScript& script, const UiFrame& ui, int frames) {
  gRanFrames = true;
  releaseOffscreenGlContext();
  makeWindowCurrent(*window_);
  pollWindowEvents(*window_);  // the server's own events (exposure, the pointer) are not the test's
  const int n = std::max(frames, script.frames());
  std::size_t next = 0;
  const auto& steps = script.steps();
  std::vector<InputEvent> queued;
  for (int f = 0; f < n; ++f) {
    for (; next < steps.size() && steps[next].frame == f; ++next)
      queued.push_back(steps[next].event);
    // As the program's loop does: a frame takes its events up to the first that may move the
    // focus, and the rest make frames of their own at once, with the same script index.
    double dt = kFrameTime + script.extraTime(f);
    do {
      const auto taken = static_cast<std::ptrdiff_t>(inputForOneFrame(queued));
      for (auto e = queued.begin(); e != queued.begin() + taken; ++e) feedInputEvent(*ctx_, *e);
      queued.erase(queued.begin(), queued.begin() + taken);
      // Only the last frame is read back: the ones before it draw nothing.
      const bool last = pictures_ && f == n - 1 && queued.empty();
      discardWindowDrawing(!last);
      frame(ui, f, dt);
      dt = kFrameTime;
    } while (!queued.empty());
  }
  discardWindowDrawing(false);
  if (pictures_) {
    readBack();
    presentWindow(*window_);
  } else {
    picture_ = UiPicture{};
  }
  releaseWindowContext();
  return picture_;
}

const UiPicture& UiDriver::runWindowFrame(const UiFrame& ui, double dt) {
  gRanFrames = true;
  releaseOffscreenGlContext();
  makeWindowCurrent(*window_);
  std::vector<InputEvent> queued = pollWindowEvents(*window_);
  do {
    const auto taken = static_cast<std::ptrdiff_t>(inputForOneFrame(queued));
    for (auto e = queued.begin(); e != queued.begin() + taken; ++e) feedInputEvent(*ctx_, *e);
    queued.erase(queued.begin(), queued.begin() + taken);
    frame(ui, 0, dt);
  } while (!queued.empty());
  readBack();
  presentWindow(*window_);
  releaseWindowContext();
  return picture_;
}

void UiDriver::close() {
  if (!window_) return;
  makeWindowCurrent(*window_);
  ctx_.reset();
  releaseRenderer2DGpu(*renderer_);
  freeAtlasTexture(regular_);
  freeAtlasTexture(bold_);
  closeOsWindow(*window_);
  window_.reset();
}

void UiDriverEnvironment::SetUp() {
  XServerEnvironment::SetUp();
  testing::UnitTest::GetInstance()->listeners().Append(new FailurePictures);
}

void UiDriverEnvironment::TearDown() {
  UiDriver::get().close();
  if (graphicsApi() == gaVulkan) {
    EXPECT_EQ(vk::validationMessageCount(), 0) << "the Vulkan validation layer spoke";
  }
  XServerEnvironment::TearDown();
}

}  // namespace torlen::test
