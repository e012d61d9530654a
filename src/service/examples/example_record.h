#pragma once

// Where the download of an example project stands, kept on the UI thread. The worker's side of
// the exchange lives with the worker.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace torlen {

struct UiWindow;
struct GpuTextureObject;

enum ExampleDownloadPhase : std::uint8_t {
  exIdle = 0,
  exDownloading = 1,
  exFailed = 2,
};

struct ExampleDownloadState {
  std::shared_ptr<UiWindow> window;  // made with the state
  ExampleDownloadPhase state = exIdle;
  std::string file;     // the example asked for last
  std::string title;    // its title
  std::string message;  // why it failed; empty while nothing failed
  std::string target;   // the examples folder joined with the file name
  bool cancelled = false;
  bool carried = false;     // copied from the examples this program carries, not downloaded
  bool madeFolder = false;  // the examples folder was made for this example
};

// The welcome page's picture of one example: the table's own, or the one its file on disk
// carries, remembered with the file it came from so that a changed file is read again.
struct ExampleThumbnail {
  std::string source;  // the file's path, or empty for the table's picture
  std::int64_t stamp = -1;
  std::shared_ptr<GpuTextureObject> texture;
  bool tried = false;
};
struct ExampleThumbnails {
  std::vector<ExampleThumbnail> items;  // one per example, in the table's order
};

}  // namespace torlen
