// Clip previews made for each kind of library file, on the preview threads and through the
// cache. Oracle: numpy's alpha-weighted 2 x 2 means for the halving; pngcheck for the rows'
// filters.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include "clipart/clipart.h"
#include "clipart/clips/clips.h"
#include "clipart/library/library.h"
#include "clipart/library/library_steps.h"
#include "document/torlenfile.h"
#include "imaging/png/png.h"
#include "state/app_state.h"
#include "support/test_support.h"

namespace torlen {
namespace {

Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Polls until done, for at most a minute: a bound for a hung thread, not a speed check.
template <class Done>
bool waitFor(Done done) {
  // The steady clock is used because a change of the system time cannot stretch or cut the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    // The time is looked at only after done() has said no, so a condition that already holds
    // succeeds without a sleep.
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Fills an image from a linear congruential generator, so the same size and seed give the same
// pixels on each run. The arithmetic is unsigned and wraps at 32 bits, which C++ defines.
Image noisyImage(std::int64_t w, std::int64_t h, std::int64_t channels, std::uint32_t seed) {
  Image image;
  image.width = w;
  image.height = h;
  image.channels = channels;
  image.pixels.resize(static_cast<std::size_t>(w * h * channels));
  for (std::uint8_t& b : image.pixels) {
    seed = seed * 1103515245u + 12345u;
    // Takes bits 16 to 23, since the lowest bits of such a generator repeat after very short
    // periods.
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  // Some pixels wholly transparent, some opaque.
  if (channels == 4) {
    // Byte 3 is the alpha of pixel 0 and the step is 28 bytes, so pixels 0, 7, 14 and so on become
    // transparent. The next loop starts at pixel 1 and takes every fifth: 1, 6, 11. It runs second
    // and wins where both meet, as at pixel 21.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4 * 7) image.pixels[i] = 0;
    for (std::size_t i = 7; i < image.pixels.size(); i += 4 * 5) image.pixels[i] = 255;
  }
  return image;
}

// The distinct row filters pngcheck lists for the picture, as their digits ("0" for None rows
// only, "1" for Sub only).
std::string rowFilters(const test::TempDir& dir, const Bytes& png) {
  const auto path = dir / "check.png";
  test::writeFile(path, png);
  const std::string out = test::runOrFail("pngcheck -vv " + test::shellQuote(path.string()));
  std::set<char> seen;
  // The filters are listed on the lines after this heading. Without the heading both searches give
  // npos, the loop does not run and the result is empty, which matches neither "0" nor "1".
  std::size_t at = out.find("row filters");
  at = out.find('\n', at);
  while (at != std::string::npos && at + 1 < out.size()) {
    // On a last line without a newline end is npos: substr then takes the rest of the text, and
    // the loop stops at its next test.
    const std::size_t end = out.find('\n', at + 1);
    const std::string line = out.substr(at + 1, end - at - 1);
    // The next chunk's heading ends the list; its digits would otherwise count as filters.
    if (line.find("chunk") != std::string::npos) break;
    // Stops at the bracket, because the row counts that follow it contain digits too.
    for (std::size_t i = 0; i < line.size() && line[i] != '('; ++i)
      if (line[i] >= '0' && line[i] <= '4') seen.insert(line[i]);
    at = end;
  }
  // The set is sorted and holds each digit once, so rows filtered 1, 0, 1 give "01".
  return std::string(seen.begin(), seen.end());
}

// Wraps the thumbnail's bytes in a minimal component clip, so that a test can compare the preview
// it gets with exactly what it put in.
Bytes componentClip(const Bytes& thumbnail) {
  return packTorlen(
      "clip",
      R"({"format":"torlenclip","version":1,"kind":"component","name":"Knob","component":{"id":4}})",
      thumbnail, {}, {});
}

TEST(ClipPreviews, HalvingMatchesNumpy) {
  test::TempDir dir;
  // Both sides are odd, so the test also covers the edge: the last column and the last row have no
  // partner and are left out, and 9 x 7 gives 4 x 3.
  const Image image = noisyImage(9, 7, 4, 17);
  test::writeFile(dir / "in.raw", image.pixels);
  // Weights each colour by its alpha and rounds to nearest. For alphas 255, 0, 0, 0 and a first
  // colour of 200, the colour is (51000 + 127) // 255 = 200, and the alpha is (255 + 2) // 4 = 64.
  // Transparent pixels thus lend no colour, and a block with no alpha at all becomes zero. The
  // 64-bit type keeps the products from overflowing a byte.
  const std::string script =
      "import numpy as np, sys\n"
      "a = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(7, 9, 4).astype(np.int64)\n"
      "a = a[:6, :8]\n"
      "q = [a[dy::2, dx::2] for dy in (0, 1) for dx in (0, 1)]\n"
      "A = sum(p[..., 3] for p in q)\n"
      "out = np.zeros((3, 4, 4), dtype=np.int64)\n"
      "for c in range(3):\n"
      "    S = sum(p[..., c] * p[..., 3] for p in q)\n"
      "    out[..., c] = np.where(A > 0, (S + A // 2) // np.maximum(A, 1), 0)\n"
      "out[..., 3] = np.where(A > 0, (A + 2) // 4, 0)\n"
      "out.astype(np.uint8).tofile(sys.argv[2])\n";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(dir / "halve.py") << script;
  test::runOrFail(std::string(test::kSystemPython) + " " +
                  test::shellQuote((dir / "halve.py").string()) + " " +
                  test::shellQuote((dir / "in.raw").string()) + " " +
                  test::shellQuote((dir / "out.raw").string()));
  const Image half = halveImage(image);
  EXPECT_EQ(half.width, 4);
  EXPECT_EQ(half.height, 3);
  EXPECT_EQ(half.pixels, test::readFile(dir / "out.raw"));
}

// Grey is repeated into red, green and blue, and RGB is kept in its order; both gain an alpha of
// 255.
TEST(ClipPreviews, FourChannelsFromAnyCount) {
  Image grey = noisyImage(2, 1, 1, 3);
  Image rgba = rgbaImage(grey);
  ASSERT_EQ(rgba.channels, 4);
  EXPECT_EQ(rgba.pixels, (Bytes{grey.pixels[0], grey.pixels[0], grey.pixels[0], 255, grey.pixels[1],
                                grey.pixels[1], grey.pixels[1], 255}));
  Image rgb = noisyImage(1, 1, 3, 5);
  EXPECT_EQ(rgbaImage(rgb).pixels, (Bytes{rgb.pixels[0], rgb.pixels[1], rgb.pixels[2], 255}));
}

TEST(ClipPreviews, EachKindOfFile) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  // An image named in capitals: a 160-pixel thumbnail with unfiltered rows.
  test::writeFile(dir / "Photo.PNG", encodePng(noisyImage(300, 120, 3, 9), true));
  ClipPreview photo = makeClipPreview(root + "/Photo.PNG", ckBitmap);
  ASSERT_FALSE(photo.broken) << photo.error;
  // Width and height are those of the source image, 300 x 120, while the picture itself is a
  // 160-pixel square.
  EXPECT_EQ(photo.width, 300);
  EXPECT_EQ(photo.height, 120);
  const ImagePtr thumbnail = decodePng(photo.png);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->width, 160);
  EXPECT_EQ(thumbnail->height, 160);
  EXPECT_EQ(rowFilters(dir, photo.png), "0");

  // A component thumbnail of 512 x 512 is kept halved with Sub rows; one of 511 x 2000 as it is.
  const Bytes big = encodePng(noisyImage(512, 512, 4, 11), false);
  test::writeFile(dir / "Knob.torlenclip", componentClip(big));
  ClipPreview knob = makeClipPreview(root + "/Knob.torlenclip", ckComponent);
  ASSERT_FALSE(knob.broken) << knob.error;
  // A component reports no size of its own, though its thumbnail has one.
  EXPECT_EQ(knob.width, 0);
  const ImagePtr halved = decodePng(knob.png);
  ASSERT_TRUE(halved);
  EXPECT_EQ(halved->width, 256);
  // The expected pixels come from decoding and halving the original here, so the preview must be
  // that one halving and nothing more.
  EXPECT_EQ(halved->pixels, halveImage(*decodePng(big)).pixels);
  EXPECT_EQ(rowFilters(dir, knob.png), "1");
  const Bytes tall = encodePng(noisyImage(511, 2000, 4, 13), true);
  test::writeFile(dir / "Tall.torlenclip", componentClip(tall));
  // Compared byte for byte, so the thumbnail must pass through without being encoded again. Its
  // height of 2000 alone does not bring a halving, nor does its pixel count, which is larger than
  // that of the 512 x 512 one.
  EXPECT_EQ(makeClipPreview(root + "/Tall.torlenclip", ckComponent).png, tall);

  // A thumbnail that declares 65,535 pixels a side is refused before it is decoded.
  Bytes huge = encodePng(noisyImage(8, 8, 4, 1), true);
  // In a PNG the signature takes 8 bytes and the length and type of the header chunk 8 more, so
  // the width lies at bytes 16 to 19 and the height at 20 to 23, highest byte first. 00 00 FF FF
  // is 65,535.
  huge[16] = 0, huge[17] = 0, huge[18] = 0xFF, huge[19] = 0xFF;
  huge[20] = 0, huge[21] = 0, huge[22] = 0xFF, huge[23] = 0xFF;
  test::writeFile(dir / "Huge.torlenclip", componentClip(huge));
  const ClipPreview refused = makeClipPreview(root + "/Huge.torlenclip", ckComponent);
  // A refused thumbnail does not make the clip broken; it only leaves it without a picture.
  EXPECT_FALSE(refused.broken);
  EXPECT_TRUE(refused.png.empty());

  // Vector drawings give rings in the unit square and their size in millimetres.
  test::writeFile(dir / "Box.svg",
                  textBytes("<svg xmlns='http://www.w3.org/2000/svg' width='40mm' "
                            "height='20mm' viewBox='0 0 40 20'><rect x='0' y='0' width='40' "
                            "height='20'/></svg>"));
  const ClipPreview box = makeClipPreview(root + "/Box.svg", ckVectors);
  ASSERT_FALSE(box.broken) << box.error;
  // The size comes from the drawing's own millimetres and is kept apart from the rings, which no
  // longer carry it.
  EXPECT_NEAR(box.width, 40, 1e-6);
  EXPECT_NEAR(box.height, 20, 1e-6);
  ASSERT_FALSE(box.rings.empty());
  // The 40 mm width has to land between 0 and 1; the 1e-9 allows for rounding.
  for (const Vec2& p : box.rings[0]) {
    EXPECT_GE(p.x, -1e-9);
    EXPECT_LE(p.x, 1 + 1e-9);
  }

  // Models have no preview; a damaged clip or a FIFO is broken, never a wait.
  test::writeFile(dir / "Part.stl", textBytes("solid x\nendsolid x\n"));
  const ClipPreview part = makeClipPreview(root + "/Part.stl", ckModel);
  EXPECT_FALSE(part.broken);
  EXPECT_TRUE(part.png.empty() && part.rings.empty());
  test::writeFile(dir / "Bad.torlenclip", textBytes("TORLEN nonsense"));
  const ClipPreview bad = makeClipPreview(root + "/Bad.torlenclip", ckVectors);
  EXPECT_TRUE(bad.broken);
  EXPECT_FALSE(bad.error.empty());
  // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test here.
  ASSERT_EQ(::mkfifo((dir / "Pipe.torlenclip").c_str(), 0600), 0);
  EXPECT_TRUE(makeClipPreview(root + "/Pipe.torlenclip", ckComponent).broken);
}

// Waits for the preview threads to post count results, without taking them in.
std::vector<ClipPreviewResult> waitResults(ClipartState& clipart, std::size_t count) {
  std::vector<ClipPreviewResult> out;
  EXPECT_TRUE(waitFor([&] {
    // The preview threads post into the same vector, so it is looked at under the lock. The guard
    // ends with each poll, which leaves the threads free to post in between.
    const std::lock_guard<std::mutex> guard(clipart.previews.lock);
    return clipart.previews.results.size() >= count;
  }));
  const std::lock_guard<std::mutex> guard(clipart.previews.lock);
  // The swap empties the shared vector. A later pollClipLibrary finds these results only if the
  // test puts them back.
  out.swap(clipart.previews.results);
  return out;
}

TEST(ClipPreviews, ThreadsMakeCacheAndReduce) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  test::writeFile(dir / "Photo.png", encodePng(noisyImage(640, 480, 4, 2), true));
  test::writeFile(dir / "Box.svg",
                  textBytes("<svg xmlns='http://www.w3.org/2000/svg' width='10mm' "
                            "height='10mm' viewBox='0 0 10 10'><circle cx='5' cy='5' "
                            "r='5'/></svg>"));
  test::writeFile(dir / "Part.stl", textBytes("solid x\nendsolid x\n"));
  AppStateRef app = newAppState(nullptr);
  app->settingsDir = (dir / "settings").string();
  app->cacheDir = (dir / "cache").string();
  const std::string cache = clipCacheFolder(*app);
  EXPECT_EQ(cache, (dir / "cache" / "clipart").string());
  ClipartState& clipart = clipartOf(*app);

  // Builds an item from the file as it now is on disk. The stamp matters: cached previews are
  // looked up by path and stamp together.
  const auto item = [&](const std::string& name) {
    const std::string path = root + "/" + name;
    return newClipItem(path, true, fileStamp(path), readClipInfo(path));
  };
  ClipItemRef photo = item("Photo.png"), box = item("Box.svg"), part = item("Part.stl");
  // State 2 means settled: a model gets there at once, with nothing to wait for.
  requestClipPreview(*app, part, 90);
  EXPECT_EQ(part->previewState, 2) << "a model is never queued";
  requestClipPreview(*app, photo, 45);
  requestClipPreview(*app, box, 90);
  // Asking twice for the same clip must not queue it twice, hence two waiting entries after three
  // requests.
  requestClipPreview(*app, box, 90);
  EXPECT_EQ(clipart.waitingPreviews.size(), 2u);

  std::vector<ClipPreviewResult> results = waitResults(clipart, 2);
  ASSERT_EQ(results.size(), 2u);
  // The threads may finish in either order, so results are told apart by path.
  for (const ClipPreviewResult& result : results) {
    if (result.path == photo->path) {
      // 160 is halved once for 45 pixels: under twice the size.
      EXPECT_EQ(result.pixelWidth, 80);
      // At 80 the picture is under 90, twice the 45 asked for, so it is not halved again to 40. 80
      // x 80 pixels of four bytes make 25,600.
      EXPECT_EQ(result.pixels.size(), 80u * 80u * 4u);
    } else {
      // A drawing's result carries rings to draw and no pixels.
      EXPECT_TRUE(result.pixels.empty());
      EXPECT_FALSE(result.preview.rings.empty());
    }
  }
  ClipPreview cached;
  EXPECT_TRUE(readClipPreview(cache, photo->path, photo->stamp, cached));
  EXPECT_TRUE(readClipPreview(cache, box->path, box->stamp, cached));

  // The vector result goes into its item; a result for another stamp is dropped.
  {
    // The guard's block ends before pollClipLibrary is called, so this thread does not hold the
    // mutex while the results are taken in.
    const std::lock_guard<std::mutex> guard(clipart.previews.lock);
    for (ClipPreviewResult& result : results)
      if (result.path == box->path) clipart.previews.results.push_back(result);
    ClipPreviewResult stale = clipart.previews.results.front();
    // The stale copy goes in front of the good one, with its stamp's size one byte off and no
    // rings.
    clipart.previews.results.insert(clipart.previews.results.begin(), stale);
    clipart.previews.results.front().stamp.size += 1;
    clipart.previews.results.front().preview.rings.clear();
  }
  // Cleared so that the 10 mm checked below can only come from the result.
  box->width = box->height = 0;
  pollClipLibrary(*app);
  EXPECT_EQ(box->previewState, 2);
  EXPECT_FALSE(box->rings.empty());
  EXPECT_NEAR(box->width, 10, 1e-6);
  EXPECT_EQ(clipart.waitingPreviews.count(box->path), 0u);
  // The photo's result was taken out by waitResults and not put back, so its item stays in the
  // requested state.
  EXPECT_EQ(photo->previewState, 1) << "still waiting for its own result";

  // A broken file's preview is never cached.
  test::writeFile(dir / "Bad.torlenclip", textBytes("TORLEN nonsense"));
  // The info is left blank instead of being read from the file, so it is the preview that has to
  // find the damage.
  ClipItemRef bad =
      newClipItem(root + "/Bad.torlenclip", true, fileStamp(root + "/Bad.torlenclip"), ClipInfo{});
  requestClipPreview(*app, bad, 90);
  // The condition polls the library itself, because the item changes only when this thread takes
  // the result in.
  ASSERT_TRUE(waitFor([&] {
    pollClipLibrary(*app);
    return bad->previewState == 2;
  }));
  EXPECT_TRUE(bad->broken);
  EXPECT_FALSE(readClipPreview(cache, bad->path, bad->stamp, cached));
  // Ends the threads while the state and the temporary folder still exist.
  stopClipartWorkers(*app);
}

}  // namespace
}  // namespace torlen
