#pragma once

// The graphics back-end choice at start: which back end draws, opening the main window with it,
// remembering across runs a back end that ended the program while it started, and telling the
// user what happened.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/version.h"
#include "gpu/gpu_objects.h"
#include "platform/platform.h"

namespace torlen {

// A back end named in any case with white space around it: "opengl", "gl", "gles", "webgl",
// "webgl2", "vulkan", "vk", "metal", "webgpu".
std::pair<bool, GraphicsApi> parseGraphicsApi(std::string_view text);
// The parsed back end when it is one that exists (OpenGL, Vulkan).
std::optional<GraphicsApi> parseGraphicsChoice(std::string_view text);
bool isSoftwareRenderer(std::string_view renderer);

// "graphics" straight from settings.json in the settings folder; empty on any trouble.
std::string readGraphicsPreference();
std::vector<GraphicsApi> readFailedBackends();
void markBackendFailed(GraphicsApi api);
void clearFailedBackends();
// The back ends in the order to try them.
std::vector<GraphicsApi> graphicsCandidates();

// Sets the back-end choice and opens the main window with each candidate in turn; when none
// starts, the fatal message and exit code 1. Errors other than GpuStartError pass on.
OsWindowRef startGraphics(std::string_view title, int width, int height, bool flag);
// Removes graphics-starting now: a start that failed for a reason other than drawing must not
// mark the back end failed at the next start.
void removeGraphicsStartMarker();
// The Vulkan pipeline cache's path in the settings folder, known once startGraphics ran.
std::string vulkanPipelineCachePath();

// What the notices need of the application state, filled by the shell.
struct GraphicsNoticeState {
  std::string renderer;         // the running renderer (gpuInfo)
  std::string* graphics;        // the "graphics" setting
  std::string* softwareWarned;  // the "softwareWarned" setting
  std::function<void()> saveSettings;
  std::function<void(const std::string& text)> showStatus;
  std::function<void(const std::string& text, const std::string& title)> showNotice;
};
void showGraphicsNotices(GraphicsNoticeState& app);
// From Preferences: a back end's key, or empty for automatic; takes effect at the next start.
void setGraphicsPreference(GraphicsNoticeState& app, std::string_view value);

}  // namespace torlen
