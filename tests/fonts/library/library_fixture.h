#pragma once

// A folder of test fonts for the font library's tests: real faces from Debian
// packages, a collection reached through a link, a WOFF and a bitmap-only font
// made with fontTools, a broken file and a file that is no font.

#include <filesystem>
#include <string>

#include "fonts/font_oracles.h"
#include "support/test_support.h"

namespace torlen::test {

struct FontFolder {
  TempDir dir;
  std::filesystem::path root() const { return dir.path() / "fonts"; }
  std::filesystem::path file(const std::string& name) const { return root() / name; }

  FontFolder() {
    namespace fs = std::filesystem;
    for (const char* sub : {"a", "b", "c"}) fs::create_directories(root() / sub);
    fs::copy_file(kDejaVuSans, file("a/DejaVuSans.ttf"));
    fs::copy_file(kDejaVuSansBold, file("a/DejaVuSans-Bold.ttf"));
    fs::copy_file(kLiberationSans, file("b/LiberationSans-Regular.ttf"));
    fs::copy_file(kLiberationSerifItalic, file("b/LiberationSerif-Italic.ttf"));
    fs::copy_file(kNimbusRomanBold, file("b/NimbusRoman-Bold.OTF"));
    fs::create_symlink(kNotoCjk, file("b/cjk.ttc"));
    fontOracle("woff " + shellQuote(kNimbusSans) + " " + shellQuote(file("c/nimbus.woff")));
    fontOracle("bitmaponly " + shellQuote(kDejaVuSerif) + " " + shellQuote(file("c/bitmap.ttf")));
    writeFile(file("c/broken.ttf"), Bytes(100, 0x42));
    writeFile(file("c/notes.txt"), Bytes(10, 0x41));
    // A second way to the same file, and a link back up that is not followed.
    fs::create_symlink("../a/DejaVuSans.ttf", file("c/again.ttf"));
    fs::create_directory_symlink("..", file("c/up"));
  }
};

}  // namespace torlen::test
