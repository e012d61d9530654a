#pragma once

// How the clip-art readers are fed untrusted bytes: by their fuzz targets and by the test that
// reads every file under tests/fixtures/clip*/. Kept apart from fuzz_readers.h, whose fixtures
// test lives below the clip-art library.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/file_io.h"

#include "clipart/clips/clips_steps.h"
#include "clipart/library/library_steps.h"
#include "clipart/packs/packs_steps.h"
#include "fuzz/fuzz_readers.h"

namespace torlen::fuzz {

// A .torlenclip file's bytes, described and then loaded.
inline void readClip(Input data) {
  clipInfoFromBytes(data, "/lib/fuzz.torlenclip");
  ClipItem item;
  item.path = "/lib/fuzz.torlenclip";
  loadClipFromBytes(item, data);
}

// A preview entry for the path "/lib/a.svg" and the stamp (5, 6).
inline void readClipPreview(Input data) {
  ClipPreview preview;
  parseClipPreview(data, "/lib/a.svg", FileStamp{5, 6}, preview);
}

// The text of an index.json.
inline void readClipIndex(Input data) {
  parseClipIndex(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// The bytes as the side file of a clip in a private folder: a description of at most the side
// file's bound, and tags without line ends.
inline void readClipSidecarBytes(Input data) {
  namespace fs = std::filesystem;
  static const fs::path side = [] {
    std::string pattern = (fs::temp_directory_path() / "torlen-sidecar-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (!made) std::abort();
    return fs::path(made) / "clip.txt";
  }();
  writeFileAtomic(side, data, false);
  std::string description;
  std::vector<std::string> tags;
  readClipSidecar(side.string(), description, tags);
  if (static_cast<std::int64_t>(description.size()) > kMaxSidecarBytes) std::abort();
  for (const std::string& tag : tags)
    if (tag.find('\n') != std::string::npos || tag.find('\r') != std::string::npos) std::abort();
}

// A pack's bytes read and installed into a fresh library folder of a private temporary root,
// which also holds a file outside the library: anything the install leaves outside its new
// folder, or any change to that file, aborts.
inline void installClipPackBytes(Input data) {
  namespace fs = std::filesystem;
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "torlen-clippack-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (!made) std::abort();
    const fs::path folder(made);
    fs::create_directories(folder / "outside");
    writeFileAtomic(folder / "outside" / "keep", std::string_view("kept"));
    return folder;
  }();
  const fs::path library = root / "lib";
  std::error_code ignored;
  fs::remove_all(library, ignored);
  fs::create_directories(library);
  std::string folder;
  auto check = [&] {
    if (readWholeTextFile(root / "outside" / "keep") != "kept") std::abort();
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string path = entry.path().string();
      const bool known = entry.path() == root / "outside" ||
                         entry.path() == root / "outside" / "keep" || entry.path() == library;
      const bool inside = !folder.empty() && (path == folder || path.starts_with(folder + "/"));
      if (!known && !inside) std::abort();
    }
  };
  ClipPack pack = readClipPackBytes(Bytes(data.begin(), data.end()), "fuzz");
  try {
    folder = installClipPack(std::move(pack), library.string(), {}).folder;
  } catch (const IOError&) {
    // The folder, when made, is the one entry of the library.
    for (const auto& entry : fs::directory_iterator(library)) folder = entry.path().string();
    check();
    throw;
  }
  check();
}

}  // namespace torlen::fuzz
