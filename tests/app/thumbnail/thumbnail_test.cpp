// Oracles: Pillow decodes what the program writes, against a box-filter reference of the
// scaling rule over Pillow's decoding of the picture the file carries (thumbnail_oracle.py);
// the thumbnail machinery of file managers, GNOME's thumbnail factory and tumbler's
// thumbnailer service, runs the program through its thumbnailer entry and MIME package.
#include "app/thumbnail/thumbnail.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/thumbnail/thumbnail_steps.h"
#include "base/file_io.h"
#include "document/torlenfile.h"
#include "imaging/png/png.h"
#include "platform/thumbnailer/thumbnailer.h"
#include "platform/thumbnailer/thumbnailer_steps.h"
#include "support/test_support.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

std::string thumbnailOracle() {
  return std::string(test::kSystemPython) + " " +
         test::shellQuote(std::string(std::getenv("TORLEN_SOURCE_DIR")) +
                          "/tests/app/thumbnail/thumbnail_oracle.py");
}

// A seeded picture of random colours and alphas whose top-left corner (a quarter of each side)
// is fully transparent, with colours left in it.
Bytes seededThumbnailPng(std::int64_t width, std::int64_t height, std::uint32_t seed) {
  ImagePtr image = newImage(width, height, 4);
  std::mt19937 random(seed);
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint8_t* p = image->pixels.data() + (y * width + x) * 4;
      for (int c = 0; c < 4; ++c) p[c] = static_cast<std::uint8_t>(random() & 0xFF);
      if (x < width / 4 && y < height / 4) p[3] = 0;
    }
  return encodePng(*image, true);
}

Bytes thumbnailContainer(std::string_view kind, std::span<const std::uint8_t> thumbnail,
                         std::string_view json = "{\"format\": 1}") {
  return packTorlen(kind, json, thumbnail, {}, {});
}

struct ThumbnailRun {
  int exitCode = -1;
  std::string errors;
};

// The program in thumbnail mode with nothing of a desktop session: no display, no home, no
// settings folder; with a limit, files may grow to that many KiB (`ulimit -f`).
ThumbnailRun runThumbnailProgram(const fs::path& dir, const std::string& arguments,
                                 int limitKiB = 0) {
  const fs::path errors = dir / "errors.txt";
  std::string sanitizers;
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* value = std::getenv(name))
      sanitizers += std::string(" ") + name + "=" + test::shellQuote(value);
  ThumbnailRun run;
  run.exitCode =
      test::runCommand("cd " + test::shellQuote(dir.string()) + " && " +
                       (limitKiB > 0 ? "ulimit -f " + std::to_string(limitKiB) + " && " : "") +
                       "env -i PATH=/usr/bin:/bin" + sanitizers + " " +
                       test::shellQuote(TORLEN_PROGRAM) + " " + arguments + " 2>" +
                       test::shellQuote(errors.string()))
          .exitCode;
  const Bytes text = test::readFile(errors);
  run.errors.assign(text.begin(), text.end());
  return run;
}

TEST(ThumbnailMode, PicturesScaleDownByTheBoxFilterAndNeverGrow) {
  struct Case {
    std::int64_t width, height, size, wantWidth, wantHeight;
  };
  const Case cases[] = {
      {512, 256, 256, 256, 128}, {512, 256, 1024, 512, 256},
      {300, 1, 100, 100, 1},     {301, 203, 128, 128, 86},
      {7, 5, 3, 3, 2},           {40, 40, 0, 1, 1},
  };
  test::TempDir dir;
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                 std::to_string(c.size));
    const Bytes png = seededThumbnailPng(c.width, c.height, seed++);
    test::writeFile(dir / "source.png", png);
    test::writeFile(dir / "job.torlen", thumbnailContainer("project", png));
    fs::remove(dir / "out.png");
    const ThumbnailRun run = runThumbnailProgram(
        dir.path(), "--thumbnail " + std::to_string(c.size) + " job.torlen out.png");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string compared =
        test::runOrFail(thumbnailOracle() + " reference " + std::to_string(c.size) + " " +
                        test::shellQuote((dir / "source.png").string()) + " " +
                        test::shellQuote((dir / "out.png").string()));
    std::istringstream in(compared);
    std::int64_t width = 0, height = 0, difference = -1;
    in >> width >> height >> difference;
    EXPECT_EQ(width, c.wantWidth);
    EXPECT_EQ(height, c.wantHeight);
    EXPECT_LE(difference, 1) << compared;
    // A target pixel that covers only the transparent corner is transparent black.
    if (c.wantWidth >= 4 && c.wantHeight >= 4) {
      const ImagePtr out = readPngFile(dir / "out.png");
      ASSERT_EQ(out->channels, 4);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(out->pixels[i], 0) << "channel " << i;
    }
  }
  // An output file the caller made and keeps open gets the picture through the caller's own
  // handle, as tumbler reads it.
  test::writeFile(dir / "held.png", {});
  std::FILE* held = std::fopen((dir / "held.png").c_str(), "rb");
  ASSERT_TRUE(held);
  ASSERT_EQ(runThumbnailProgram(dir.path(), "--thumbnail 64 job.torlen held.png").exitCode, 0);
  Bytes through(64 * 1024);
  through.resize(std::fread(through.data(), 1, through.size(), held));
  std::fclose(held);
  const ImagePtr read = decodePng(through);
  EXPECT_EQ(read->width, 40);  // the last case's picture, not enlarged
}

TEST(ThumbnailMode, FilesWithoutAGoodThumbnailFailWithOneLineAndNoFile) {
  test::TempDir dir;
  const Bytes png = seededThumbnailPng(16, 8, 7);
  Bytes padded = png;
  padded.resize(2'000'001, 0);
  Bytes exact = png;
  exact.resize(2'000'000, 0);
  Bytes huge = png;  // the same header claiming 65,535 x 65,535 pixels
  for (int i = 16; i < 24; ++i) huge[i] = (i % 4 < 2) ? 0 : 0xFF;
  Bytes broken = png;  // image data that does not inflate
  const std::string idat = "IDAT";
  const auto at = std::search(broken.begin(), broken.end(), idat.begin(), idat.end());
  ASSERT_NE(at, broken.end());
  at[6] = 0xFF;  // the first deflate block of the reserved type
  const std::string text = "just some text\n";
  test::writeFile(dir / "x.torlen", Bytes(text.begin(), text.end()));
  test::writeFile(dir / "seven.torlen",
                  thumbnailContainer("project", Bytes(png.begin(), png.begin() + 7)));
  test::writeFile(dir / "long.torlen", thumbnailContainer("project", padded));
  test::writeFile(dir / "exact.torlen", thumbnailContainer("project", exact));
  const std::string gif = "GIF89a and more than eight bytes";
  test::writeFile(dir / "gif.torlen", thumbnailContainer("project", Bytes(gif.begin(), gif.end())));
  test::writeFile(dir / "huge.torlen", thumbnailContainer("project", huge));
  test::writeFile(dir / "broken.torlen", thumbnailContainer("project", broken));
  test::writeFile(dir / "none.torlentools", thumbnailContainer("tools", {}));

  struct Case {
    const char* arguments;
    const char* reason;
  };
  const Case cases[] = {
      {"256 x.torlen out.png", "the file is not a Torlen file"},
      {"256 seven.torlen out.png", "the file carries no thumbnail"},
      {"256 long.torlen out.png", "the file carries no thumbnail"},
      {"256 gif.torlen out.png", "the file carries no thumbnail"},
      {"256 none.torlentools out.png", "the file carries no thumbnail"},
      {"256 huge.torlen out.png", "the thumbnail is larger than 4096 x 4096 pixels"},
      {"256 broken.torlen out.png", "the thumbnail could not be read: "},
      {"256 missing.torlen out.png", "cannot open: missing.torlen"},
      {"big x.torlen out.png", "the size is not a number of pixels: big"},
      {"-5 x.torlen out.png", "the size is not a number of pixels: -5"},
      {"256 x.torlen", "usage: torlen --thumbnail SIZE INPUT OUTPUT"},
      {"256 exact.torlen nofolder/out.png", "cannot "},
  };
  const auto entries = [&] {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
  };
  runThumbnailProgram(dir.path(), "");  // leaves errors.txt
  const std::vector<fs::path> before = entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ThumbnailRun run =
        runThumbnailProgram(dir.path(), std::string("--thumbnail ") + c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    const std::string prefix = "Torlen: thumbnail: " + std::string(c.reason);
    EXPECT_EQ(run.errors.rfind(prefix, 0), 0u) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_TRUE(run.errors.ends_with('\n'));
  }
  EXPECT_EQ(entries(), before) << "nothing is written, not even a temporary file";
  // A thumbnail of exactly the limit is taken.
  EXPECT_EQ(runThumbnailProgram(dir.path(), "--thumbnail 8 exact.torlen out.png").exitCode, 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "out.png"));
}

TEST(ThumbnailMode, AThumbnailPastTheFileSizeLimitFailsInWordsAndLeavesNoFile) {
  test::TempDir dir;
  test::writeFile(dir / "big.torlen",
                  thumbnailContainer("project", seededThumbnailPng(256, 256, 3)));
  const ThumbnailRun run = runThumbnailProgram(dir.path(), "--thumbnail 256 big.torlen out.png", 4);
  EXPECT_EQ(run.exitCode, 1) << "not ended by SIGXFSZ";
  EXPECT_EQ(run.errors, "Torlen: thumbnail: cannot write: out.png: File too large\n");
  EXPECT_FALSE(fs::exists(dir / "out.png"));
  EXPECT_EQ(test::temporaryFiles(dir.path()), std::vector<std::string>{});
}

TEST(ThumbnailMode, OnlyTheHeaderAndTheThumbnailAreRead) {
  test::TempDir dir;
  const Bytes png = seededThumbnailPng(64, 64, 3);
  // A large project: the thumbnail, then megabytes of the rest.
  Bytes project = thumbnailContainer("project", png);
  TorlenHeader header;
  ASSERT_TRUE(parseTorlenHeader(project, header));
  const std::size_t needed = static_cast<std::size_t>(header.dataStart) + png.size();
  project.resize(project.size() + 5'000'000, 0x20);
  test::writeFile(dir / "big.torlen", project);
  const Bytes held = readThumbnailInput(dir / "big.torlen");
  EXPECT_GE(held.size(), needed);
  EXPECT_LT(held.size(), needed + kThumbnailReadChunk);
  // Something else read one chunk only; a thumbnail at the limit about the limit.
  test::writeFile(dir / "text.torlen", Bytes(1'000'000, 'a'));
  EXPECT_EQ(readThumbnailInput(dir / "text.torlen").size(), kThumbnailReadChunk);
  Bytes exact = png;
  exact.resize(2'000'000, 0);
  Bytes full = thumbnailContainer("project", exact);
  full.resize(full.size() + 3'000'000, 0x20);
  test::writeFile(dir / "full.torlen", full);
  const std::size_t heldFull = readThumbnailInput(dir / "full.torlen").size();
  EXPECT_GE(heldFull, 2'000'000u + 20);
  EXPECT_LE(heldFull, 2'000'000u + kThumbnailReadChunk);
  test::writeFile(dir / "short.torlen", Bytes(project.begin(), project.begin() + 100));
  EXPECT_EQ(readThumbnailInput(dir / "short.torlen").size(), 100u);
}

// The file managers' machinery, each with the four container types. Which of them could run
// the program is printed: a sandboxing factory may not see a program in a build folder.
TEST(ThumbnailMode, FileManagersShowTheThumbnailsTheFilesCarry) {
  test::TempDir dir;
  test::ScopedEnv dataHome("XDG_DATA_HOME", (dir / "data").string());
  test::ScopedEnv cacheHome("XDG_CACHE_HOME", (dir / "cache").string());
  test::ScopedEnv home("HOME", dir.path().string());
  ASSERT_EQ(registerThumbnailHandler(""), "");
  // Below, the entry names the program instead of this test.
  struct File {
    const char* name;
    const char* kind;
    const char* mime;
    std::int64_t width, height;
    std::int64_t wantWidth, wantHeight;
  };
  const File files[] = {
      {"sign.torlen", "project", "application/x-torlen", 512, 256, 256, 128},
      {"leaf.torlenclip", "clip", "application/x-torlen-clip", 256, 256, 256, 256},
      {"signs.torlenclips", "clips", "application/x-torlen-clip-pack", 300, 600, 128, 256},
      {"mill.torlentools", "tools", "application/x-torlen-tools", 100, 40, 100, 40},
  };
  std::string arguments;
  std::uint32_t seed = 11;
  for (const File& f : files) {
    const Bytes png = seededThumbnailPng(f.width, f.height, seed++);
    test::writeFile(dir / f.name, thumbnailContainer(f.kind, png));
    test::writeFile(dir / (std::string(f.name) + ".png"), png);
    arguments += " " + test::shellQuote((dir / f.name).string()) + " " +
                 test::shellQuote((dir / (std::string(f.name) + ".png")).string());
  }
  for (const std::string machinery : {"gnome", "tumbler"}) {
    SCOPED_TRACE(machinery);
    fs::remove_all(dir / "cache");
    std::string command = thumbnailOracle() + " " + machinery + " 256" + arguments;
    std::string program = TORLEN_PROGRAM;
    if (machinery == "gnome") {
      // GNOME's factory runs thumbnailers in a sandbox that sees /usr but not a build folder,
      // and there LeakSanitizer cannot stop the threads it inspects. The program goes into a
      // /usr/local of this command's own (a private mount namespace), unseen outside it.
      if (test::runCommand("unshare -m true").exitCode != 0) {
        std::printf(
            "gnome: no private mount namespace here, so its sandbox cannot see the "
            "program; not run\n");
        continue;
      }
      program = "/usr/local/bin/torlen";
      command =
          "ASAN_OPTIONS=detect_leaks=0 unshare -m sh -c " +
          test::shellQuote("mount -t tmpfs none /usr/local && mkdir /usr/local/bin && cp " +
                           test::shellQuote(TORLEN_PROGRAM) + " " + program + " && " + command);
    }
    writeFileAtomic(dir / "data" / "thumbnailers" / "torlen.thumbnailer",
                    thumbnailerEntry(program));
    const std::string out = test::runOrFail(command);
    std::istringstream lines(out);
    for (const File& f : files) {
      SCOPED_TRACE(f.name);
      std::string state, mime;
      std::int64_t width = 0, height = 0, difference = -1;
      lines >> state >> mime >> width >> height >> difference;
      ASSERT_EQ(state, "ok") << out;
      EXPECT_EQ(mime, f.mime);
      EXPECT_EQ(width, f.wantWidth);
      EXPECT_EQ(height, f.wantHeight);
      EXPECT_LE(difference, 1);
    }
    std::printf("%s made the four thumbnails through the program\n", machinery.c_str());
  }
}

}  // namespace
}  // namespace torlen
