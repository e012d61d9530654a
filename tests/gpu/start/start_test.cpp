// The back-end choice with a scripted window opener, then for real through the platform
// layer's window on a private Xvfb.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/app_data.h"
#include "gpu/gpu.h"
#include "gpu/start/start_steps.h"
#include "platform/x11/x11.h"
#include "support/egl_context.h"
#include "support/test_support.h"
#include "support/x_server.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Tests how a graphics back end is chosen, started and, when it fails, replaced by the next one.
// The state between runs is in the settings folder: settings.json holds the preference,
// graphics-starting names the back end being tried until the first picture is presented, and
// graphics-failed lists the ones to try last. Messages gathered on the way are handed out later by
// showGraphicsNotices. Most cases script the window opener; the last three open real windows, two
// of them in child processes because of Vulkan or a forced crash.
const auto* kXServer = testing::AddGlobalTestEnvironment(new test::XServerEnvironment);

// Line ends are kept, so comparisons with a file's text are exact down to the final newline.
std::string slurp(const fs::path& p) {
  Bytes b = test::readFile(p);
  return std::string(b.begin(), b.end());
}
// A regular expression matching text literally.
std::string literally(const std::string& text) {
  // The death tests match stderr against a regular expression. Unescaped, the '|' in "<Vulkan|1|"
  // would separate alternatives and the '.' in "SPIR-V 1.0" would match any character.
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

void put(const fs::path& p, const std::string& text) {
  test::writeFile(p, Bytes(text.begin(), text.end()));
}

// A settings folder of its own, and no environment of the caller's.
class GraphicsStart : public testing::Test {
 protected:
  void SetUp() override {
    // Death tests start the binary afresh: a forked child would share the X connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::releaseOffscreenGlContext();
    ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
    ::unsetenv("TORLEN_GRAPHICS");
    ::setenv("TORLEN_DEMO", "1", 1);
    // Must follow the setting of XDG_CONFIG_HOME, which decides where dir() points.
    fs::create_directories(dir());
    // Notices, opener and reporter belong to the process, not to the fixture, so what an earlier
    // case left would show up in this one. An empty opener brings back the platform layer's own
    // window.
    forgetGraphicsNotices();
    setWindowOpener({});
    setFatalReporter({});
  }
  void TearDown() override {
    setWindowOpener({});
    setFatalReporter({});
    // Scripted starts never present, so whatever still waits for the first present is dropped
    // here, before a later case presents for real.
    setAfterFirstPresent({});
    forgetGraphicsNotices();
    // A fallback leaves Vulkan selected for the whole process.
    setGraphicsApi(gaOpenGL);
    ::unsetenv("TORLEN_GRAPHICS");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("TORLEN_DEMO");
  }
  // Asked anew at each call, so it follows a change of XDG_CONFIG_HOME, as the children of the
  // crash case make.
  fs::path dir() const { return fs::path(appDataDir()); }
  // Replaces the whole settings file. The text goes into the JSON unescaped, so it must hold no
  // quotes or backslashes.
  void prefer(const std::string& graphics) {
    put(dir() / "settings.json", "{\"graphics\": \"" + graphics + "\"}");
  }
  // An opener under which the listed back ends fail with their messages.
  void failing(std::vector<std::pair<GraphicsApi, std::string>> failures) {
    // The list is captured by value because the opener outlives this call. It also writes to the
    // fixture, so TearDown has to remove it before the fixture goes.
    setWindowOpener([this, failures](std::string_view, int, int, bool) -> OsWindowRef {
      // Read before any failure is thrown, so after a fallback this holds the marker of the last
      // back end tried.
      markerSeen_ = slurp(dir() / "graphics-starting");
      for (const auto& [api, message] : failures)
        if (graphicsApi() == api) throw GpuStartError(message);
      // An empty window is enough here: the scripted cases draw nothing into it.
      return std::make_shared<OsWindow>();
    });
  }
  struct Shown {
    std::vector<std::string> status;
    std::vector<std::pair<std::string, std::string>> notices;
    int saves = 0;
  };
  // Runs showGraphicsNotices once and records what it says and how often it saves. Showing uses up
  // the gathered notices, so a second call sees only what came up since, or what follows from the
  // arguments.
  Shown notices(const std::string& renderer, std::string graphics = "",
                std::string softwareWarned = "") {
    Shown shown;
    graphics_ = std::move(graphics);
    softwareWarned_ = std::move(softwareWarned);
    // The state points at fixture members, so a case can read after the call what was written to
    // them, such as softwareWarned_. The callbacks refer to the local shown and are good only
    // during the call.
    GraphicsNoticeState app{renderer,
                            &graphics_,
                            &softwareWarned_,
                            [&] { ++shown.saves; },
                            [&](const std::string& t) { shown.status.push_back(t); },
                            [&](const std::string& t, const std::string& title) {
                              shown.notices.emplace_back(t, title);
                            }};
    showGraphicsNotices(app);
    return shown;
  }
  test::TempDir home_;
  std::string markerSeen_, graphics_, softwareWarned_;
};

TEST_F(GraphicsStart, NamesAndRenderers) {
  // Case and surrounding white space do not count, and a back end has several names. Metal parses
  // as well, although this program cannot start it; that is found out later, when the candidates
  // are made.
  EXPECT_EQ(parseGraphicsApi("  Vulkan\n"), (std::pair{true, gaVulkan}));
  EXPECT_EQ(parseGraphicsApi("VK"), (std::pair{true, gaVulkan}));
  EXPECT_EQ(parseGraphicsApi("\tWebGL2 "), (std::pair{true, gaOpenGL}));
  EXPECT_EQ(parseGraphicsApi("metal"), (std::pair{true, gaMetal}));
  EXPECT_FALSE(parseGraphicsApi("opengl3").first);
  EXPECT_FALSE(parseGraphicsApi("").first);
  EXPECT_EQ(parseGraphicsChoice("webgpu"), std::nullopt);
  EXPECT_EQ(parseGraphicsChoice("gles"), gaOpenGL);
  EXPECT_TRUE(isSoftwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(isSoftwareRenderer("GDI GENERIC"));
  EXPECT_FALSE(isSoftwareRenderer("NVIDIA GeForce RTX 3060/PCIe/SSE2"));
  EXPECT_EQ(std::string(kDriverAdvice).find("Microsoft"), std::string::npos);
}

TEST_F(GraphicsStart, CandidateOrders) {
  using L = std::vector<GraphicsApi>;
  EXPECT_EQ(graphicsCandidates(), (L{gaOpenGL, gaVulkan}));
  prefer("vulkan");
  EXPECT_EQ(graphicsCandidates(), (L{gaVulkan, gaOpenGL}));
  // A recorded failure outweighs the preference: Vulkan is still asked for in the settings, yet
  // moves to the end. It is not dropped, so it remains the last resort.
  markBackendFailed(gaVulkan);
  EXPECT_EQ(graphicsCandidates(), (L{gaOpenGL, gaVulkan}));
  EXPECT_EQ(slurp(dir() / "graphics-failed"), "vulkan 1.1.2\n");
  prefer("");
  clearFailedBackends();
  markBackendFailed(gaOpenGL);
  // Marking the same back end twice leaves one line, as the file's text below shows.
  markBackendFailed(gaOpenGL);
  EXPECT_EQ(graphicsCandidates(), (L{gaVulkan, gaOpenGL}));
  markBackendFailed(gaVulkan);
  EXPECT_EQ(slurp(dir() / "graphics-failed"), "opengl 1.1.2\nvulkan 1.1.2\n");
  // With every candidate on the list, the failures no longer tell them apart and the usual order
  // returns.
  EXPECT_EQ(graphicsCandidates(), (L{gaOpenGL, gaVulkan})) << "both failed";
  // Other versions, a third word and junk are ignored; line ends of all kinds split.
  put(dir() / "graphics-failed", "vulkan 1.1.1\rvulkan 1.1.2 x\r\nmetal 1.1.2\nopengl   1.1.2");
  // The text splits into four lines at \r, \r\n and \n. The first has another version and the
  // second a third word, so both drop out; metal counts, and so does opengl with its three spaces
  // and no line end.
  EXPECT_EQ(readFailedBackends(), (L{gaMetal, gaOpenGL})) << "any back end that parses";
  ::setenv("TORLEN_GRAPHICS", " VK ", 1);
  put(dir() / "graphics-starting", "opengl");
  // The variable gives exactly one candidate with no fallback behind it, and it is obeyed before
  // the marker is looked at, so the marker file survives.
  EXPECT_EQ(graphicsCandidates(), (L{gaVulkan}));
  EXPECT_TRUE(fs::exists(dir() / "graphics-starting")) << "an asked-for back end reads nothing";
  put(dir() / "settings.json", "{\"graphics\": 5}");
  // A value of the wrong type and a file that does not parse both read as no preference, and
  // neither throws.
  EXPECT_EQ(readGraphicsPreference(), "");
  put(dir() / "settings.json", "not json");
  EXPECT_EQ(readGraphicsPreference(), "");
}

TEST_F(GraphicsStart, LeftOverMarkerMarksItsBackEnd) {
  // A marker still there at a start means that the last run ended before its first present.
  put(dir() / "graphics-starting", "vulkan");
  // Asking for the candidates has lasting effects: it moves the marker's back end to the failed
  // list, deletes the marker and gathers a notice for later.
  EXPECT_EQ(graphicsCandidates(), (std::vector<GraphicsApi>{gaOpenGL, gaVulkan}));
  EXPECT_EQ(slurp(dir() / "graphics-failed"), "vulkan 1.1.2\n");
  EXPECT_FALSE(fs::exists(dir() / "graphics-starting"));
  Shown shown = notices("GeForce");
  ASSERT_EQ(shown.notices.size(), 1u);
  EXPECT_EQ(shown.notices[0].first,
            "Torlen closed while it was starting with Vulkan last time, so it now tries Vulkan "
            "last. Preferences > Graphics can ask for it again.");
  EXPECT_EQ(shown.notices[0].second, "Graphics");
  ::setenv("TORLEN_GRAPHICS", "metal", 1);
  // An unavailable back end in the variable does not end the start: the usual order is used, and a
  // notice tells why. Only that notice follows, since the first one was used up above.
  EXPECT_EQ(graphicsCandidates(), (std::vector<GraphicsApi>{gaOpenGL, gaVulkan}));
  shown = notices("GeForce");
  ASSERT_EQ(shown.notices.size(), 1u);
  EXPECT_EQ(shown.notices[0].first,
            "TORLEN_GRAPHICS asks for Metal, which this Torlen does not have.");
}

// The fallback is said in the Graphics notice, which stays until it is read, with the status
// line's message, and once: the back end that failed is tried last from then on.
TEST_F(GraphicsStart, FallbackIsToldOnceInTheNotice) {
  ::unsetenv("TORLEN_DEMO");
  // SetUp's TORLEN_DEMO is taken away above because it would silence the software renderer's
  // notice, which this case needs as the second part of the box.
  failing({{gaOpenGL, "m"}});
  testing::internal::CaptureStderr();
  OsWindowRef w = startGraphics("Torlen", 1500, 900, true);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(graphicsApi(), gaVulkan);
  // The marker is rewritten for each try: OpenGL's had given way to Vulkan's by the time the
  // second window was opened.
  EXPECT_EQ(markerSeen_, "vulkan");
  EXPECT_EQ(err, "Torlen: OpenGL could not start: m\n");
  EXPECT_TRUE(fs::exists(dir() / "graphics-starting")) << "until the first present";
  EXPECT_EQ(vulkanPipelineCachePath(), (dir() / "vulkan-pipelines.bin").string());
  const std::string told =
      "Torlen is drawing with Vulkan. OpenGL could not start: m Torlen now starts with Vulkan; "
      "Preferences > Graphics can ask for OpenGL again.";
  // The software renderer's notice comes after it, in the same box, and does not replace it in
  // the status line.
  Shown shown = notices("llvmpipe (LLVM 15)");
  // Two messages share one notice box, but the status line gets the fallback alone.
  EXPECT_EQ(shown.status, (std::vector<std::string>{told}));
  ASSERT_EQ(shown.notices.size(), 1u);
  EXPECT_TRUE(shown.notices[0].first.starts_with(told + "\n\nTorlen is drawing with llvmpipe"))
      << shown.notices[0].first;
  EXPECT_EQ(shown.notices[0].second, "Graphics");
  EXPECT_EQ(slurp(dir() / "graphics-failed"), "opengl 1.1.2\n");

  // The next start (after this one presented its first picture) draws with Vulkan at once and
  // has nothing to say.
  fs::remove(dir() / "graphics-starting");
  forgetGraphicsNotices();
  EXPECT_EQ(graphicsCandidates(), (std::vector<GraphicsApi>{gaVulkan, gaOpenGL}));
  testing::internal::CaptureStderr();
  startGraphics("Torlen", 1500, 900, true);
  // The opener would still fail for OpenGL, so an empty stderr shows that OpenGL was not tried at
  // all.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(graphicsApi(), gaVulkan);
  shown = notices("GeForce");
  EXPECT_TRUE(shown.status.empty());
  EXPECT_TRUE(shown.notices.empty());
}

TEST_F(GraphicsStart, FallbackFromThePreferenceGoesToTheNotice) {
  prefer("opengl");
  failing({{gaOpenGL, "m"}});
  testing::internal::CaptureStderr();
  startGraphics("Torlen", 1500, 900, true);
  // Ends the capture; the text itself is checked in the case above.
  testing::internal::GetCapturedStderr();
  Shown shown = notices("GeForce", "opengl");
  ASSERT_EQ(shown.notices.size(), 1u);
  // With OpenGL as the preference, the sentence about starting with Vulkan from now on is left
  // out.
  EXPECT_EQ(shown.notices[0].first, "Torlen is drawing with Vulkan. OpenGL could not start: m");
  EXPECT_EQ(shown.status.size(), 1u);
  // Without collected notices the preference itself is named.
  shown = notices("GeForce", "opengl");
  ASSERT_EQ(shown.notices.size(), 1u);
  EXPECT_EQ(shown.notices[0].first,
            "OpenGL, which Preferences > Graphics asks for, could not start: Torlen is drawing "
            "with Vulkan.");
}

TEST_F(GraphicsStart, NoBackEndEndsTheRun) {
  // The opener and the reporter are set inside the lambda, so they take effect in the child that
  // dies and not in this process.
  auto run = [this] {
    failing({{gaOpenGL, "m1"}, {gaVulkan, "m2"}});
    // The views carry their length and need not end in a zero byte, hence the precision in the
    // format. The closing '|' marks the end of the message, so that text added after the advice
    // would be noticed.
    setFatalReporter([](std::string_view where, std::string_view message) {
      std::fprintf(stderr, "[%.*s] %.*s|", int(where.size()), where.data(), int(message.size()),
                   message.data());
    });
    startGraphics("Torlen", 1500, 900, true);
  };
  std::string advice = kDriverAdvice;
  // The reporter returns, and the run must still end, with exit code 1. Both failures are listed
  // in the order they were tried.
  EXPECT_EXIT(run(), testing::ExitedWithCode(1),
              literally("[Torlen could not start] Torlen cannot draw on this computer."
                        "\n\nOpenGL could not start: m1\nVulkan could not start: m2\n\n" +
                        advice + "|"));
}

TEST_F(GraphicsStart, SoftwareRendererNotice) {
  ::unsetenv("TORLEN_DEMO");
  Shown shown = notices("llvmpipe (LLVM 15)");
  ASSERT_EQ(shown.notices.size(), 1u);
  const std::string& text = shown.notices[0].first;
  EXPECT_TRUE(
      text.starts_with("Torlen is drawing with llvmpipe (LLVM 15), which uses the "
                       "processor in place of a graphics card. Designing works, but the "
                       "3D view and Preview will be slow. Installing the newest"))
      << text;
  EXPECT_TRUE(text.ends_with("Mesa's software renderer may help.")) << text;
  // The renderer's full name is remembered and saved, which is what keeps the next start quiet.
  EXPECT_EQ(softwareWarned_, "llvmpipe (LLVM 15)");
  EXPECT_EQ(shown.saves, 1);
  // The same name is not warned about again, but another one is, even if just the version in it
  // differs. The demo setting silences the warning altogether.
  EXPECT_TRUE(notices("llvmpipe (LLVM 15)", "", "llvmpipe (LLVM 15)").notices.empty());
  EXPECT_EQ(notices("llvmpipe (LLVM 16)", "", "llvmpipe (LLVM 15)").notices.size(), 1u);
  ::setenv("TORLEN_DEMO", "1", 1);
  EXPECT_TRUE(notices("llvmpipe (LLVM 16)").notices.empty());
}

TEST_F(GraphicsStart, PreferenceClearsTheFailures) {
  markBackendFailed(gaOpenGL);
  int saves = 0;
  std::string graphics, warned;
  // The status and notice callbacks are left empty, as nothing is to be said here.
  GraphicsNoticeState app{"", &graphics, &warned, [&] { ++saves; }, {}, {}};
  setGraphicsPreference(app, "vulkan");
  EXPECT_EQ(graphics, "vulkan");
  EXPECT_EQ(saves, 1);
  // The list has to go with the new choice: a back end that had failed would otherwise be tried
  // last even when the user asks for it.
  EXPECT_FALSE(fs::exists(dir() / "graphics-failed"));
}

// For real: the platform layer's window on Xvfb.
TEST_F(GraphicsStart, RealStartPresentsAndRemovesTheMarker) {
  ::setenv("TORLEN_GRAPHICS", "opengl", 1);
  OsWindowRef w = startGraphics("Torlen", 300, 200, false);
  ASSERT_NE(w, nullptr);
  // Opening the window is not enough to remove the marker; it stays until presentWindow below.
  EXPECT_EQ(slurp(dir() / "graphics-starting"), "opengl");
  makeWindowCurrent(*w);
  beginWindowFrame(w->width, w->height, 0.2, 0.4, 0.6, 1.0, true);
  std::vector<std::uint8_t> p(4);
  readScreenPixels(5, 5, 1, 1, p);
  // The clear colour in bytes: 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153.
  EXPECT_EQ(p, (std::vector<std::uint8_t>{51, 102, 153, 255}));
  // A picture that is not its own mirror image: a triangle in the lower left.
  GpuShader shader = newGpuShader(R"(#version 330 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)",
                                  R"(#version 330 core
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.8, 0.0, 1.0); }
)",
                                  0);
  const VertexAttrib position[] = {vertexAttrib(0, vakFloat, 2, 0)};
  GpuMesh mesh = newGpuMesh(8, position, 0, {}, false);
  const std::vector<float> clip = {-0.9f, -0.9f, 0.3f, -0.9f, -0.9f, 0.5f};
  // Three corners of two floats are 24 bytes, which is three times the 8 bytes per vertex given to
  // newGpuMesh.
  setMeshVertices(mesh, std::as_bytes(std::span(clip)), 24, buStatic);
  useShader(shader);
  drawMesh(mesh, pkTriangles, 0, 3);
  const std::int64_t width = w->width, height = w->height;
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(width * height * 4));
  // Read before presenting, because the back buffer's contents are undefined after a swap.
  readScreenPixels(0, 0, width, height, screen);
  presentWindow(*w);
  EXPECT_FALSE(fs::exists(dir() / "graphics-starting"));
  EXPECT_TRUE(gpuInfo().renderer.starts_with("llvmpipe"));
  // The server's picture of the window, top row first, is the read-back turned upside down.
  test::TempDir shots;
  fs::path shot = shots / "window.rgba";
  char id[32];
  // import takes the X window id in hexadecimal.
  std::snprintf(id, sizeof id, "0x%lx", w->native->native);
  // The server may show the picture a little later, so the shot is repeated until it has the right
  // size and its first byte matches. That byte is from the top row, which is the last row of the
  // read-back, hence the offset (height - 1) * width * 4.
  test::waitUntil([&] {
    test::runCommand("import -window " + std::string(id) + " -depth 8 rgba:" + shot.string());
    if (!fs::exists(shot)) return false;
    Bytes got = test::readFile(shot);
    return got.size() == screen.size() && got[0] == screen[(height - 1) * width * 4];
  });
  Bytes got = test::readFile(shot);
  ASSERT_EQ(got.size(), screen.size());
  int wrong = 0, yellow = 0;
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        // Row y of the server's picture is row height - 1 - y of ours: at a height of 200, row 0
        // is compared with row 199. Alpha is left out.
        std::uint8_t server = got[static_cast<std::size_t>((y * width + x) * 4 + c)];
        std::uint8_t ours =
            screen[static_cast<std::size_t>(((height - 1 - y) * width + x) * 4 + c)];
        wrong += server != ours;
        // Green is 204 (0.8 times 255) in the triangle and 102 in the background, so this counts
        // the triangle's pixels.
        yellow += c == 1 && ours == 204;
      }
  EXPECT_EQ(wrong, 0);
  // Keeps two equal but empty pictures from passing. The triangle covers 1.2 * 1.4 / 2 = 0.84 of
  // the 4 units of clip space, about 12600 pixels at 300 by 200, so 1000 leaves ample room.
  EXPECT_GT(yellow, 1000);
  freeGpuMesh(mesh);
  closeOsWindow(*w);
}

TEST_F(GraphicsStart, RealVulkanStartDraws) {
  // In a child of its own, so that its device and window stay out of the other cases.
  auto run = [] {
    ::setenv("TORLEN_GRAPHICS", "vulkan", 1);
    ::setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    // The manifest named above makes the Vulkan loader use Mesa's software driver, whatever
    // hardware the machine has.
    OsWindowRef w = startGraphics("Torlen", 300, 200, false);
    // Exit code 2 sets a failed or wrong start apart from the 0 that the parent expects.
    if (!w || graphicsApi() != gaVulkan) std::_Exit(2);
    makeWindowCurrent(*w);
    beginWindowFrame(w->width, w->height, 0.2, 0.4, 0.6, 1.0, true);
    std::vector<std::uint8_t> p(4);
    readScreenPixels(5, 5, 1, 1, p);
    presentWindow(*w);
    // The parent sees only the child's exit code and stderr, so the pixel and the shading language
    // are passed on as text.
    std::fprintf(stderr, "<%d %d %d %d %s>", p[0], p[1], p[2], p[3],
                 gpuInfo().shadingLanguageVersion.c_str());
    std::fflush(stderr);
    // Leaves at once, without running destructors or exit handlers on the live device and window.
    std::_Exit(0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), literally("<51 102 153 255 SPIR-V 1.0>"));
}

TEST_F(GraphicsStart, RealStartAfterACrashTriesTheCrashedBackEndLast) {
  // The child runs this case afresh in a folder of its own: it takes the parent's, which the
  // parent names first (the child's own setting does not overwrite it).
  ::setenv("TORLEN_TEST_CRASH_HOME", home_.path().c_str(), 0);
  auto crash = [] {
    ::setenv("XDG_CONFIG_HOME", std::getenv("TORLEN_TEST_CRASH_HOME"), 1);
    // Writes the marker for OpenGL, the first candidate. SIGKILL cannot be caught, so nothing gets
    // to remove the marker before the process is gone.
    startGraphics("Torlen", 300, 200, false);
    ::raise(SIGKILL);
  };
  EXPECT_EXIT(crash(), testing::KilledBySignal(SIGKILL), "");
  ::unsetenv("TORLEN_TEST_CRASH_HOME");
  // Child and parent share the settings folder, so the marker left by the killed child is visible
  // here.
  EXPECT_EQ(slurp(dir() / "graphics-starting"), "opengl");
  // Vulkan is tried first now and draws; in a child, so that its device stays out of the
  // other cases. The child takes the parent's folder as the crash did.
  ::setenv("TORLEN_TEST_SECOND_HOME", home_.path().c_str(), 0);
  auto second = [&] {
    ::setenv("XDG_CONFIG_HOME", std::getenv("TORLEN_TEST_SECOND_HOME"), 1);
    ::setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    OsWindowRef w = startGraphics("Torlen", 300, 200, false);
    if (!w) std::_Exit(2);
    // TORLEN_DEMO is still set by SetUp, so the software renderer adds no text of its own and the
    // one notice is about the crash.
    Shown shown = notices(gpuInfo().renderer);
    makeWindowCurrent(*w);
    beginWindowFrame(w->width, w->height, 0, 0, 0, 1, false);
    // Presenting removes the marker that this start wrote for Vulkan, as the last check of the
    // case needs.
    presentWindow(*w);
    std::fprintf(stderr, "<%s|%zu|%s>", graphicsApiName(graphicsApi()).c_str(),
                 shown.notices.size(), shown.notices.empty() ? "" : shown.notices[0].first.c_str());
    std::fflush(stderr);
    std::_Exit(0);
  };
  EXPECT_EXIT(second(), testing::ExitedWithCode(0),
              literally("<Vulkan|1|Torlen closed while it was starting with OpenGL last time, so "
                        "it now tries OpenGL last. Preferences > Graphics can ask for it "
                        "again.>"));
  ::unsetenv("TORLEN_TEST_SECOND_HOME");
  // Only the crashed back end is listed; Vulkan presented its picture and leaves no trace.
  EXPECT_EQ(slurp(dir() / "graphics-failed"), "opengl 1.1.2\n");
  EXPECT_FALSE(fs::exists(dir() / "graphics-starting"));
}

}  // namespace
}  // namespace torlen
