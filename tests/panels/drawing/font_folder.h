#pragma once

// A private font folder for the drawing form tests, made once per program by fontTools
// (font_fixtures.py): 45 Latin families "Torlen Family 00".."44" (00 with a bold face), a symbol
// font "Torlen Test Symbols" without Latin letters, fonts padded to 4,000,001 and 4,000,000 bytes
// ("Torlen Big", "Torlen Fits") and "Torlen Damaged". The process's font library is pointed at
// it, with no cache file.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "fonts/library/font_library.h"
#include "support/test_support.h"

namespace torlen::test {

inline std::filesystem::path fontFixtureScript() {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");  // set by CTest
  return std::filesystem::path(source ? source : ".") / "tests/panels/drawing/font_fixtures.py";
}

inline const std::filesystem::path& drawingFontFolder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("torlen-drawing-fonts-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    runOrFail(std::string(kSystemPython) + " " + shellQuote(fontFixtureScript().string()) +
              " make " + shellQuote(dir.string()));
    return dir;
  }();
  return folder;
}

// Points the library at the folder (the fixture folder when empty) and scans it.
inline void useFontFolder(const std::filesystem::path& folder = {}) {
  FontLibrary& library = fontLibrary();
  const std::lock_guard<std::recursive_mutex> hold(library.lock);
  library.cachePath.clear();
  library.folders = {(folder.empty() ? drawingFontFolder() : folder).string()};
  library.extraFolder.clear();
  library.entries.clear();
  library.unreadable.clear();
  library.families.clear();
  library.loaded.clear();
  library.scanned = false;
  scanFonts(library);
}

}  // namespace torlen::test
