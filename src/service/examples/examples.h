#pragma once

// The ten example projects the welcome page offers. On first use a project file comes from the
// maker's example service, or, in a build without one, from the copy of the examples the
// program carries (its "examples" resource set with their list, examples.json); either way it
// is fetched on a worker thread into the examples folder, checked (size, SHA-512, the project
// file's first bytes) and opened as an ordinary project. One download runs at a time.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace torlen {

struct AppState;

struct ExampleProject {
  std::string_view file;   // the key on disk, in the service's list and in every lookup
  std::string_view title;  // shown to people
  std::span<const std::uint8_t> thumbnail;  // 256 x 256 RGBA PNG; empty when not carried
};

inline constexpr std::size_t kExampleCount = 10;
// The table, in the welcome page's order.
std::span<const ExampleProject> exampleProjects();
// The row of a file name, or -1 for a name that is none of the ten.
int exampleIndex(std::string_view file);
bool exampleDownloading(const AppState& app);

// XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents when it exists, else the home folder
// with its trailing "/".
std::string documentsDir();
// TORLEN_EXAMPLES_DIR when set and not empty, else "Torlen Examples" in the documents folder.
std::string examplesDir();
// The path of the example when it is in the examples folder, else empty. The carried copy does
// not count: it is copied into the examples folder first, so that the user's changes land there.
std::string localExample(std::string_view file);
// The folder of the carried examples when it holds their list, else empty.
std::string carriedExamplesDir();

// The welcome page's choice of an example that is not on disk; the window's Try Again.
void startExampleDownload(AppState& app, std::string_view file);
// Every frame, before any window: takes the worker's result, opens a good file.
void pollExampleDownload(AppState& app);

// "1.5 MB" from 1048576 bytes up, else KB rounded up, at least "1 KB".
std::string formatByteSize(std::int64_t bytes);

// The download window and the notice an opened project leaves, every frame.
void drawExampleDownloadWindow(AppState& app);
void drawProjectNotice(AppState& app);

}  // namespace torlen
