/*
 * Picks the graphics back end, opens a window with it and remembers between runs which back ends
 * failed. startGraphics walks the list from graphicsCandidates and writes a marker file before
 * each attempt; a marker still present at a later start means that the program ended midway, and
 * that back end is then tried last. Reported failures can go into a second file, whose entries
 * count for one Torlen version. Messages collect in one process-wide state until
 * showGraphicsNotices takes them. A window opener or fatal reporter must be set before
 * startGraphics to have an effect on it.
 */
#include "gpu/start/start.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/app_data.h"
#include "base/file_io.h"
#include "base/json_parse.h"
#include "base/utf8.h"
#include "gpu/gpu_errors.h"
#include "gpu/start/start_steps.h"
#include "gpu/vulkan/vulkan.h"

namespace torlen {

// showGraphicsNotices searches this text for "lets Torlen draw, slowly" and replaces it, so a
// change to that phrase must be made there too.
const char* const kDriverAdvice =
    "Installing the newest graphics driver for this computer, from its maker or through the "
    "system's package manager (Mesa serves most graphics cards), usually fixes this. On a "
    "computer with no such driver (a virtual machine, a remote desktop), Mesa's software "
    "renderer lets Torlen draw, slowly.";

namespace {

namespace fs = std::filesystem;

// Shared by all functions here. The folder is empty until startGraphics sets it, and folder()
// falls back to appDataDir() until then; an empty opener or fatal selects the default function.
struct StartState {
  std::string folder;
  std::string pipelineCache;
  std::vector<std::string> notices;
  WindowOpener opener;
  std::function<void(std::string_view, std::string_view)> fatal;
};
StartState& state() {
  static StartState s;
  return s;
}

std::string folder() {
  StartState& s = state();
  return s.folder.empty() ? appDataDir() : s.folder;
}
fs::path startingFile() { return fs::path(folder()) / "graphics-starting"; }
fs::path failedFile() { return fs::path(folder()) / "graphics-failed"; }

// Changes ASCII letters only, whatever the locale; bytes of other UTF-8 characters pass through
// untouched.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readText(const fs::path& path) {
  try {
    return readWholeTextFile(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Replaces the whole file. Binary mode keeps "\n" as a single byte on every platform.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The error_code overload does not throw for a file that is missing or locked, so this can be
// called without checking first.
void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Takes no arguments so that its address can serve as the callback after the first present.
void removeStartMarker() { removeQuietly(startingFile()); }

}  // namespace

// The second value means something only when the first is true; for an unknown word it is just a
// filler. Metal and WebGPU are recognised although they cannot be started here, so that
// graphicsCandidates can name them in its notice.
std::pair<bool, GraphicsApi> parseGraphicsApi(std::string_view text) {
  std::string word = lower(trimAsciiSpace(text));
  if (word == "opengl" || word == "gl" || word == "gles" || word == "webgl" || word == "webgl2")
    return {true, gaOpenGL};
  if (word == "vulkan" || word == "vk") return {true, gaVulkan};
  if (word == "metal") return {true, gaMetal};
  if (word == "webgpu") return {true, gaWebGPU};
  return {false, gaOpenGL};
}

// Narrows the result to the two back ends that can be started: "vk" gives Vulkan, while "metal"
// and unknown words give nothing.
std::optional<GraphicsApi> parseGraphicsChoice(std::string_view text) {
  auto [ok, api] = parseGraphicsApi(text);
  if (ok && (api == gaOpenGL || api == gaVulkan)) return api;
  return std::nullopt;
}

// Looks for a known name anywhere in the text, ignoring case, because drivers add details around
// it: "llvmpipe (LLVM)" matches "llvmpipe". The names in the list must be lower case.
bool isSoftwareRenderer(std::string_view renderer) {
  std::string text = lower(renderer);
  for (const char* name : {"llvmpipe", "softpipe", "lavapipe", "swiftshader", "gdi generic",
                           "basic render", "software rasterizer", "software renderer", "softrast"})
    if (text.find(name) != std::string::npos) return true;
  return false;
}

// A missing file, broken JSON, a root that is no object and an entry that is no string all give
// "", which callers treat as no preference. The text is returned as written and still has to be
// parsed.
std::string readGraphicsPreference() {
  std::optional<std::string> text = readText(fs::path(folder()) / "settings.json");
  if (!text) return "";
  try {
    nlohmann::ordered_json settings = parseJson(*text);
    if (!settings.is_object()) return "";
    auto found = settings.find("graphics");
    if (found == settings.end() || !found->is_string()) return "";
    return found->get<std::string>();
  } catch (const std::exception&) {
    return "";
  }
}

// Expects lines of a back end's key and a version. Lines of any other form are skipped, and a back
// end listed twice is returned once, at its first place.
std::vector<GraphicsApi> readFailedBackends() {
  std::vector<GraphicsApi> failed;
  std::optional<std::string> text = readText(failedFile());
  if (!text) return failed;
  std::string all = *text;
  std::size_t at = 0;
  while (at <= all.size()) {
    std::size_t end = all.find_first_of("\r\n", at);
    if (end == std::string::npos) end = all.size();
    std::istringstream words(all.substr(at, end - at));
    std::vector<std::string> parts;
    for (std::string w; words >> w;) parts.push_back(w);
    // An entry of another version is ignored, so after an update a back end that failed before
    // gets its normal place again.
    if (parts.size() == 2 && parts[1] == kTorlenVersion) {
      auto [ok, api] = parseGraphicsApi(parts[0]);
      if (ok && std::find(failed.begin(), failed.end(), api) == failed.end()) failed.push_back(api);
    }
    if (end == all.size()) break;
    // Steps over "\r\n" as one line end: in "a\r\nb" the first line ends at 1 and the next starts
    // at 3. A lone "\r" or "\n" moves on by one.
    at = end + (all.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return failed;
}

// Rewrites the file from the entries that were read, so lines of other versions drop out. For this
// to be read back, graphicsApiKey must give a single word that parseGraphicsApi knows.
void markBackendFailed(GraphicsApi api) {
  std::vector<GraphicsApi> failed = readFailedBackends();
  if (std::find(failed.begin(), failed.end(), api) != failed.end()) return;
  failed.push_back(api);
  std::string text;
  for (GraphicsApi f : failed) text += graphicsApiKey(f) + " " + kTorlenVersion + "\n";
  try {
    writeText(failedFile(), text);
  } catch (const std::exception&) {}
}

void clearFailedBackends() { removeQuietly(failedFile()); }

// Returns the back ends in the order to try them. It also has side effects: it may add notices,
// record a failure and remove the start marker, so a second call no longer sees what the first one
// found.
std::vector<GraphicsApi> graphicsCandidates() {
  StartState& s = state();
  const char* asked = std::getenv("TORLEN_GRAPHICS");
  auto [ok, api] = parseGraphicsApi(asked ? asked : "");
  // A choice from the environment stands alone: no other back end is tried after it, and neither
  // the marker nor the preference is looked at.
  if (ok && (api == gaOpenGL || api == gaVulkan)) return {api};
  if (ok)
    s.notices.push_back("TORLEN_GRAPHICS asks for " + graphicsApiName(api) +
                        ", which this Torlen does not have.");
  std::error_code error;
  if (fs::exists(startingFile(), error)) {
    std::optional<std::string> marker = readText(startingFile());
    if (marker) {
      std::optional<GraphicsApi> crashed = parseGraphicsChoice(*marker);
      if (crashed) {
        markBackendFailed(*crashed);
        std::string name = graphicsApiName(*crashed);
        s.notices.push_back("Torlen closed while it was starting with " + name +
                            " last time, so it now tries " + name +
                            " last. Preferences > Graphics can ask for it again.");
      }
    }
    // Removed even when its text was unreadable or unknown, so one interrupted start is counted
    // once.
    removeStartMarker();
  }
  std::optional<GraphicsApi> preference = parseGraphicsChoice(readGraphicsPreference());
  // Read after the marker was handled, so a back end recorded a moment ago is already in the list.
  std::vector<GraphicsApi> failed = readFailedBackends();
  std::vector<GraphicsApi> list;
  if (preference) list.push_back(*preference);
  for (GraphicsApi a : {gaOpenGL, gaVulkan})
    if (std::find(list.begin(), list.end(), a) == list.end()) list.push_back(a);
  std::vector<GraphicsApi> order;
  // Two passes move the failed back ends to the end and otherwise keep the order. With Vulkan
  // preferred but failed, the list Vulkan, OpenGL becomes OpenGL, Vulkan; nothing is left out, so
  // a failed one can still serve as the last resort.
  for (bool wantFailed : {false, true})
    for (GraphicsApi a : list)
      if ((std::find(failed.begin(), failed.end(), a) != failed.end()) == wantFailed)
        order.push_back(a);
  return order;
}

void removeGraphicsStartMarker() { removeStartMarker(); }

std::string vulkanPipelineCachePath() { return state().pipelineCache; }

// Returns only with an open window: if every candidate fails, the user is told why and the process
// exits with code 1.
OsWindowRef startGraphics(std::string_view title, int width, int height, bool flag) {
  StartState& s = state();
  // Set before graphicsCandidates runs, since the marker, the failure list and the settings are
  // all looked up in this folder.
  s.folder = appDataDir();
  std::error_code ignored;
  fs::create_directories(s.folder, ignored);
  s.pipelineCache = (fs::path(s.folder) / "vulkan-pipelines.bin").string();
  vk::setVulkanPipelineCachePath(s.pipelineCache);
  // Windows opened from here on get a Vulkan surface when Vulkan is the choice.
  vk::installVulkanWindowSurfaces();
  std::vector<std::string> failures;
  std::vector<GraphicsApi> failed;
  for (GraphicsApi api : graphicsCandidates()) {
    setGraphicsApi(api);
    try {
      // Written before the window is opened, so that a crash inside the driver leaves the back
      // end's name behind. Starting goes on if this throws.
      writeText(startingFile(), graphicsApiKey(api));
    } catch (const std::exception&) {}
    std::string name = graphicsApiName(api);
    OsWindowRef window;
    try {
      window = s.opener ? s.opener(title, width, height, flag)
                        : openOsWindow(title, width, height, flag);
    } catch (const GpuStartError& e) {
      // This failure was reported, not a crash, so the marker must not accuse the back end at the
      // next start. Exceptions of other types are not caught and do not lead to the next
      // candidate.
      removeStartMarker();
      std::string failure = name + " could not start: " + e.what();
      std::fprintf(stderr, "Torlen: %s\n", failure.c_str());
      std::fflush(stderr);
      failures.push_back(failure);
      failed.push_back(api);
      continue;
    }
    // An open window is not yet proof that drawing works, so the marker stays until the callback
    // removes it.
    setAfterFirstPresent(&removeStartMarker);
    if (failures.empty()) return window;
    std::string text = "Torlen is drawing with " + name + ".";
    for (const std::string& f : failures) text += " " + f;
    std::optional<GraphicsApi> preference = parseGraphicsChoice(readGraphicsPreference());
    // If the user prefers a back end other than the one that opened, nothing is recorded and the
    // preferred one keeps its place next time. With no preference, OpenGL failing and Vulkan
    // opening puts OpenGL last from then on.
    if (!preference || *preference == api) {
      // Said once: the back ends that failed are tried last from now on, so the next start
      // draws with this one at once and has nothing to tell.
      for (GraphicsApi f : failed) markBackendFailed(f);
      text += " Torlen now starts with " + name + "; Preferences > Graphics can ask for " +
              graphicsApiName(failed.front()) + " again.";
    }
    // In the Graphics notice, which stays until it is read: a status line's note was replaced
    // at once by the next message, and the welcome page shows no status line.
    s.notices.insert(s.notices.begin(), text);
    return window;
  }
  std::string message = "Torlen cannot draw on this computer.\n\n";
  for (const std::string& f : failures) message += f + "\n";
  message += "\n";
  message += kDriverAdvice;
  if (s.fatal)
    s.fatal("Torlen could not start", message);
  else
    reportFatal("Torlen could not start", message);
  std::exit(1);
}

void showGraphicsNotices(GraphicsNoticeState& app) {
  StartState& s = state();
  std::vector<std::string> notices = std::move(s.notices);
  // A moved-from vector has no guaranteed content; clearing it ensures that each notice is shown
  // once.
  s.notices.clear();
  std::optional<GraphicsApi> choice = parseGraphicsChoice(app.graphics ? *app.graphics : "");
  // Said only when no other notice is waiting, since those may already explain why a different
  // back end is in use.
  if (choice && *choice != graphicsApi() && notices.empty())
    notices.push_back(graphicsApiName(*choice) +
                      ", which Preferences > Graphics asks for, could not start: Torlen is "
                      "drawing with " +
                      graphicsApiName(graphicsApi()) + ".");
  const char* demo = std::getenv("TORLEN_DEMO");
  // softwareWarned keeps the renderer last warned about, so the warning returns only when the
  // renderer's name changes. A non-empty TORLEN_DEMO suppresses it and leaves the stored name
  // alone.
  if (isSoftwareRenderer(app.renderer) && app.softwareWarned &&
      app.renderer != *app.softwareWarned && !(demo && *demo)) {
    *app.softwareWarned = app.renderer;
    if (app.saveSettings) app.saveSettings();
    std::string advice = kDriverAdvice;
    const std::string slowly = "lets Torlen draw, slowly";
    // The advice offers software rendering as a way out, which does not fit a user who is already
    // on it, so that phrase becomes "may help".
    std::size_t at = advice.find(slowly);
    if (at != std::string::npos) advice.replace(at, slowly.size(), "may help");
    notices.push_back("Torlen is drawing with " + app.renderer +
                      ", which uses the processor in place of a graphics card. Designing works, "
                      "but the 3D view and Preview will be slow. " +
                      advice);
  }
  if (!notices.empty()) {
    // The status line gets just the first notice; the dialog gets all of them, separated by blank
    // lines.
    if (app.showStatus) app.showStatus(notices.front());
    std::string all;
    for (std::size_t i = 0; i < notices.size(); ++i) all += (i ? "\n\n" : "") + notices[i];
    if (app.showNotice) app.showNotice(all, "Graphics");
  }
}

void setGraphicsPreference(GraphicsNoticeState& app, std::string_view value) {
  if (app.graphics) *app.graphics = std::string(value);
  // Without this, a back end that failed earlier would still be tried last, even though the user
  // has just asked for it.
  clearFailedBackends();
  if (app.saveSettings) app.saveSettings();
}

void setWindowOpener(WindowOpener opener) { state().opener = std::move(opener); }
void setFatalReporter(std::function<void(std::string_view, std::string_view)> f) {
  state().fatal = std::move(f);
}
// The opener, the fatal reporter and the pipeline cache path stay as they are; with the folder
// cleared, folder() asks appDataDir() again.
void forgetGraphicsNotices() {
  state().notices.clear();
  state().folder.clear();
}

}  // namespace torlen
