// Writing clip packs: the file read back by a second reader, the pack picture, and the Export
// Clip Pack command. Oracles: tests/support/torlen_container.py, pngcheck, and a numpy
// reference of the picture's layout and sampling.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include "base/errors.h"
#include "clipart/clipart.h"
#include "clipart/packs/packs.h"
#include "clipart/packs/packs_steps.h"
#include "document/torlenfile.h"
#include "imaging/png/png.h"
#include "state/app_state.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"
#include "vectorio/pictures/pictures.h"

namespace torlen {
namespace {

using nlohmann::ordered_json;

// Reads a pack back and checks it against its source clips; prints what differs.
constexpr const char* kReadBack = R"(
import datetime, hashlib, os, sys
sys.path.insert(0, os.environ['TORLEN_SOURCE_DIR'] + '/tests/support')
import torlen_container as tc
pack = tc.read_pack(open(sys.argv[1], 'rb').read())
sources = [open(p, 'rb').read() for p in sys.argv[2:]]
problems = []
def check(ok, what):
    if not ok: problems.append(what)
check(pack['kind'] == 'clips', 'kind')
doc = pack['json']
check([k for k, _ in doc] == ['format', 'version', 'name', 'description', 'tags', 'clips', 'created'], 'key order %r' % [k for k, _ in doc])
d = dict(doc)
check(d['format'] == 'torlenclips' and d['version'] == 1, 'format')
check(d['created'] == datetime.date.today().isoformat(), 'created ' + d['created'])
check([hashlib.sha256(c).hexdigest() for c in pack['clips']] == [hashlib.sha256(s).hexdigest() for s in sources], 'clip bytes')
summaries = [dict(s) for s in d['clips']]
for s, source in zip(summaries, sources):
    clip = dict(tc.read_json_bytes(source))
    check(list(dict(s).keys())[:4] == ['name', 'kind', 'width', 'height'], 'summary keys')
    check(s['name'] == clip.get('name', 'Clip'), 'name')
    check(s.get('twoSided') == (True if 'backComponent' in clip else None), 'twoSided')
check(pack['thumbnail'].startswith(b'\x89PNG'), 'picture')
print('\n'.join(problems))
sys.exit(1 if problems else 0)
)";

// The pack picture by the layout's rules, in numpy, from the PNG files given.
constexpr const char* kPictureReference = R"(
import math, sys
import numpy as np
from PIL import Image
size = int(sys.argv[1])
def crop(a):
    ys, xs = np.nonzero(a[:, :, 3] > 8)
    if len(xs) == 0: return None
    return a[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
images = []
for p in sys.argv[3:]:
    if len(images) == 9: break
    try: Image.open(p).load()
    except Exception: continue
    c = crop(np.asarray(Image.open(p).convert('RGBA')).astype(np.float64))
    if c is not None: images.append(c)
canvas = np.zeros((size, size, 4), np.uint8)
def deal(k, r):
    rows, nxt = [], 0
    for i in range(r):
        take = -(-(k - nxt) // (r - i)); rows.append(list(range(nxt, nxt + take))); nxt += take
    return rows
def aspect(a): return a.shape[1] / a.shape[0]
def draw(src, x, y, w, h):
    sh, sw = src.shape[:2]
    e = max(sw / w, sh / h); fw, fh = sw / e, sh / e
    left, top = x + (w - fw) / 2, y + (h - fh) / 2
    n = min(max(math.ceil(e), 1), 8)
    for py in range(max(math.floor(top), 0), min(size, math.ceil(top + fh))):
        for px in range(max(math.floor(left), 0), min(size, math.ceil(left + fw))):
            acc = np.zeros(4)
            for i in range(n):
                sy = int(((i + 0.5) / n + py - top) * e)
                for j in range(n):
                    sx = int(((j + 0.5) / n + px - left) * e)
                    if 0 <= sx < sw and 0 <= sy < sh:
                        p = src[sy, sx]; acc += [p[0] * p[3], p[1] * p[3], p[2] * p[3], p[3]]
            if acc[3] > 0:
                v = [acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], acc[3] / (n * n)]
                canvas[py, px] = [int(min(max(c, 0), 255) + 0.5) for c in v]
if images:
    g = size / 40; s = size - 2 * g; k = len(images); best = (-1, 1)
    for r in range(1, k + 1):
        h = (s - (r - 1) * g) / r
        for row in deal(k, r):
            h = min(h, (s - (len(row) - 1) * g) / sum(aspect(images[i]) for i in row))
        if h > best[0]: best = (h, r)
    h, R = best
    for i, row in enumerate(deal(k, R)):
        W = (len(row) - 1) * g + h * sum(aspect(images[j]) for j in row)
        x = (size - W) / 2; y = i * (g + h) + (size - R * h - (R - 1) * g) / 2
        for j in row:
            w = aspect(images[j]) * h; draw(images[j], x, y, w, h); x += w + g
print(R if images else 0)
Image.fromarray(canvas, 'RGBA').save(sys.argv[2])
)";

// Calls pixel for each place, row by row from the top, and appends what it returns. The function
// must give exactly one value per channel, as nothing here checks the length of the pixel data.
Bytes pngOf(std::int64_t width, std::int64_t height, std::int64_t channels,
            const std::function<std::vector<std::uint8_t>(std::int64_t, std::int64_t)>& pixel) {
  auto image = std::make_shared<Image>();
  image->width = width;
  image->height = height;
  image->channels = channels;
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x)
      for (std::uint8_t v : pixel(x, y)) image->pixels.push_back(v);
  return encodePng(*image, true);
}

// Without a thumbnail the clip has no preview to offer to the pack picture.
Bytes clipWith(const ordered_json& document, const Bytes& thumbnail = {}) {
  return packTorlenJson("clip", document, thumbnail, {}, {});
}

// The ordered type keeps the keys as written. There is no backComponent, so a clip made from this
// counts as one-sided until a test adds it.
ordered_json clipJson(const std::string& name) {
  return {{"format", "torlenclip"}, {"version", 1}, {"kind", "vectors"},
          {"name", name},           {"width", 40},  {"height", 30}};
}

class PackWriter : public testing::Test {
 protected:
  // The picture by the reference for these previews, and the row count it chose.
  Image reference(const std::vector<Bytes>& previews, int size, int& rows) {
    std::string args;
    // Each preview is written as it is, even when it is no PNG, since the script itself skips
    // files it can't open. The order of the arguments is the order in which the pictures are laid
    // out.
    for (std::size_t i = 0; i < previews.size(); ++i) {
      const std::string path = (dir / ("p" + std::to_string(i) + ".png")).string();
      test::writeFile(path, previews[i]);
      args += " " + test::shellQuote(path);
    }
    const std::string out = (dir / "reference.png").string();
    // The script prints only the number of rows it chose and saves the picture to the given path,
    // so the two results come back by different ways.
    rows = std::stoi(test::runOrFail(std::string(test::kSystemPython) + " -c " +
                                     test::shellQuote(kPictureReference) + " " +
                                     std::to_string(size) + " " + test::shellQuote(out) + args));
    return *decodePng(test::readFile(out));
  }
  test::TempDir dir;
};

TEST_F(PackWriter, PacksReadBackByASecondReader) {
  ordered_json twoSided = clipJson("Both");
  // The key is present but null. A clip counts as two-sided because the key is there, whatever its
  // value.
  twoSided["backComponent"] = nullptr;
  const Bytes red = pngOf(8, 8, 4, [](auto, auto) {
    return std::vector<std::uint8_t>{255, 0, 0, 255};
  });
  // One clip with a preview, one without, and one with nothing but its format, which makes the
  // summary fall back on its defaults: the name "Clip", the kind "vectors" and a size of 0 by 0.
  const std::vector<Bytes> clips{clipWith(clipJson("Leaf"), red), clipWith(twoSided),
                                 clipWith({{"format", "torlenclip"}})};
  std::string args;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const std::string path = (dir / ("c" + std::to_string(i) + ".torlenclip")).string();
    test::writeFile(path, clips[i]);
    args += " " + test::shellQuote(path);
  }
  const Bytes pack = packClipFiles(clips, "Roses", "Spring", std::vector<std::string>{"rose"});
  const std::string packPath = (dir / "Roses.torlenclips").string();
  test::writeFile(packPath, pack);
  // The script ends with an error status when it finds any difference, which fails the run, so its
  // output need not be looked at. The clip files are passed in pack order because it compares them
  // by position.
  test::runOrFail(std::string(test::kSystemPython) + " -c " + test::shellQuote(kReadBack) + " " +
                  test::shellQuote(packPath) + args);
  // The summaries themselves.
  const ordered_json summary = clipSummary(clips[1]);
  // The text is compared whole, so the order of the keys counts. twoSided appears only when it is
  // true; the summary below leaves it out.
  EXPECT_EQ(summary.dump(),
            R"({"name":"Both","kind":"vectors","width":40,"height":30,"twoSided":true})");
  EXPECT_EQ(clipSummary(clips[2]).dump(),
            R"({"name":"Clip","kind":"vectors","width":0,"height":0})");
  // The picture is a 512-pixel RGBA PNG.
  const std::string picture = (dir / "picture.png").string();
  // The PNG is taken from the pack's thumbnail, and an outside tool confirms its size and its four
  // channels.
  test::writeFile(picture, peekTorlen(pack, "clips").thumbnail);
  EXPECT_NE(test::runOrFail("pngcheck -v " + test::shellQuote(picture))
                .find("512 x 512 image, 32-bit RGB+alpha"),
            std::string::npos);
  // And the program's own reader takes what it wrote.
  EXPECT_EQ(readClipPack(packPath).clips.size(), 3u);
}

TEST_F(PackWriter, WrongCountsAndForeignClipsAreRefused) {
  // 65 is one more than a pack may hold.
  const std::vector<Bytes> many(65, clipWith(clipJson("A")));
  // The last two cases differ on purpose: bytes that are no Torlen file at all, and a valid Torlen
  // file of another kind, which the message names.
  const std::pair<std::vector<Bytes>, std::string> cases[] = {
      {{}, "there are no clips to pack"},
      {many, "a clip pack holds at most 64 clips"},
      {{test::bytesOf("not a clip")}, "it is not a Torlen clip"},
      {{packTorlenJson("project", ordered_json::object(), {}, {}, {})},
       "it is a Torlen project, not a Torlen clip"},
  };
  for (const auto& [clips, message] : cases) {
    try {
      // A return without an exception is a failure too. The catch is there because the exact text
      // is checked, not just the type.
      packClipFiles(clips, "P", "", {});
      ADD_FAILURE() << message;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST_F(PackWriter, PictureMatchesTheReference) {
  // The square is 20 pixels wide with a clear margin of 2, so 16 by 16 remain after the crop. Of
  // these, columns 2 to 5 have alpha 128 and the rest 255, which tests that colours are weighted
  // by alpha when samples are averaged.
  auto square = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return pngOf(20, 20, 4, [=](std::int64_t x, std::int64_t y) {
      // A transparent margin that the crop takes away, and a half-transparent corner.
      const bool inside = x >= 2 && y >= 2 && x < 18 && y < 18;
      return std::vector<std::uint8_t>{r, g, b, std::uint8_t(!inside ? 0 : x < 6 ? 128 : 255)};
    });
  };
  const std::vector<Bytes> five{square(255, 0, 0), square(0, 255, 0), square(0, 0, 255),
                                square(200, 200, 0), square(0, 90, 90)};
  struct Case {
    const char* name;
    std::vector<Bytes> previews;
    int size;
    int rows;
  };
  // The red value starts again from 0 at column 256. At 300 by 40 the picture is 7.5 times as wide
  // as high, which pushes the layout towards more rows.
  const Bytes wide = pngOf(300, 40, 4, [](std::int64_t x, std::int64_t) {
    return std::vector<std::uint8_t>{std::uint8_t(x % 256), 40, 90, 255};
  });
  // Two channels, grey and alpha. The lowest alpha is 255 - 8 * 23 = 71, above the crop's limit of
  // 8, so the whole picture stays.
  const Bytes greyAlpha = pngOf(16, 24, 2, [](std::int64_t x, std::int64_t y) {
    return std::vector<std::uint8_t>{std::uint8_t(10 * x), std::uint8_t(255 - 8 * y)};
  });
  // Alpha 8 is the limit itself, and the crop keeps only what is above it, so this picture counts
  // as empty.
  const Bytes clear = pngOf(10, 10, 4, [](auto, auto) {
    return std::vector<std::uint8_t>{9, 9, 9, 8};
  });
  // The layout takes the row count that gives the tallest pictures. Five squares at size 120 have
  // a gap of 3 and 114 to fill: one row gives a height of 20.4, two rows give 36, three rows also
  // give 36, and the tie stays with two. Bytes that are no PNG, empty previews and clear pictures
  // are skipped, and at most nine are used, so ten wide ones make nine rows. With none left the
  // canvas stays clear and the count is 0.
  const Case cases[] = {
      {"five squares", five, 120, 2},
      {"one wide", {wide}, 96, 1},
      {"grey and alpha", {greyAlpha, Bytes{1, 2, 3}}, 64, 1},
      {"transparent", {clear, {}}, 32, 0},
      {"ten, nine used", std::vector<Bytes>(10, wide), 80, 9},
  };
  for (const Case& c : cases) {
    int rows = -1;
    const Image expected = reference(c.previews, c.size, rows);
    EXPECT_EQ(rows, c.rows) << c.name;
    const Image got = packPicture(c.previews, c.size);
    // The size is asserted before the pixels, so a wrong shape is told as such and not as a long
    // list of differing bytes.
    ASSERT_EQ(got.width, c.size);
    ASSERT_EQ(got.channels, 4);
    // No tolerance: the sampling, the alpha weighting and the rounding must agree with the
    // reference to the last bit.
    EXPECT_EQ(got.pixels, expected.pixels) << c.name;
  }
  // Grey and alpha stay grey with their alpha: a drawn pixel has equal colour channels.
  const Image grey = packPicture({{greyAlpha}}, 64);
  int drawn = 0;
  // Steps by one RGBA pixel. Clear pixels are skipped.
  for (std::size_t i = 0; i < grey.pixels.size(); i += 4)
    if (grey.pixels[i + 3] > 0) {
      ++drawn;
      EXPECT_EQ(grey.pixels[i], grey.pixels[i + 1]);
      EXPECT_EQ(grey.pixels[i], grey.pixels[i + 2]);
    }
  // Without this an empty picture would pass, since the loop would have nothing to compare.
  EXPECT_GT(drawn, 100);
}

class ExportClipPack : public testing::Test {
 protected:
  void SetUp() override {
    app = newAppState(nullptr);
    // The clips to pack are put straight into the export state, which is where the command takes
    // them from.
    clipartOf(*app).exportState.packClips.assign(3, clipWith(clipJson("Leaf")));
  }
  void TearDown() override { stopClipartWorkers(*app); }
  test::TempDir dir;
  AppStateRef app;
};

TEST_F(ExportClipPack, WritesThePackAndSaysSo) {
  ClipExportState& state = clipartOf(*app).exportState;
  // A blank name falls back to the file's name, "Roses". The description is trimmed, and the tags
  // are split at commas, trimmed, and rid of empty and repeated ones, so "a, b,, a" gives a and b.
  state.name = "  ";
  state.description = " About ";
  state.tagsText = "a, b,, a";
  // The path has no extension, so the command adds it, as the message shows.
  ASSERT_TRUE(exportClipPack(*app, (dir / "Roses").string()));
  EXPECT_EQ(app->statusMessage, "Saved 3 clips in Roses.torlenclips");
  const ClipPack pack = readClipPack((dir / "Roses.torlenclips").string());
  EXPECT_EQ(pack.name, "Roses");
  EXPECT_EQ(pack.description, "About");
  EXPECT_EQ(pack.tags, (std::vector<std::string>{"a", "b"}));

  state.packClips.assign(65, state.packClips[0]);
  // With 65 clips the command saves the first 64 and says so, while packClipFiles would refuse
  // such a list. The extension is recognised in upper case and kept as typed.
  ASSERT_TRUE(exportClipPack(*app, (dir / "My pack.TORLENCLIPS").string()));
  EXPECT_EQ(app->statusMessage, "Saved 64 clips in My pack.TORLENCLIPS");
  EXPECT_EQ(readClipPack((dir / "My pack.TORLENCLIPS").string()).clips.size(), 64u);

  state.packClips.resize(1);
  // This file exists from the first export. The path names it in full, so it is replaced.
  ASSERT_TRUE(exportClipPack(*app, (dir / "Roses.torlenclips").string()));
  EXPECT_EQ(app->statusMessage, "Saved 1 clip in Roses.torlenclips");
  EXPECT_TRUE(test::temporaryFiles(dir.path()).empty());

  state.packClips.clear();
  app->statusMessage.clear();
  // Nothing to pack is no error: the call returns false without a message.
  EXPECT_FALSE(exportClipPack(*app, (dir / "None").string()));
  EXPECT_EQ(app->statusMessage, "");
}

TEST_F(ExportClipPack, NeverReplacesAFileItWasNotAskedAbout) {
  const Bytes old = test::bytesOf("the user's own file");
  // The ".pack" in the chosen name is not the pack extension, so the command adds its own and
  // arrives at a name that was not the one chosen. A file already there must then stop the export.
  test::writeFile(dir / "My.pack.torlenclips", old);
  EXPECT_FALSE(exportClipPack(*app, (dir / "My.pack").string()));
  EXPECT_EQ(app->statusMessage, "Export failed: My.pack.torlenclips already exists");
  EXPECT_EQ(test::readFile(dir / "My.pack.torlenclips"), old);
  // A clip that is no clip fails the whole pack, and the file the chooser confirmed stays.
  clipartOf(*app).exportState.packClips.push_back(test::bytesOf("junk"));
  // The full name is given this time, so replacing would be allowed. Three good clips come before
  // the junk, yet the file keeps its bytes, so packing has to succeed as a whole before the old
  // file is touched.
  EXPECT_FALSE(exportClipPack(*app, (dir / "My.pack.torlenclips").string()));
  EXPECT_EQ(app->statusMessage, "Export failed: it is not a Torlen clip");
  EXPECT_EQ(test::readFile(dir / "My.pack.torlenclips"), old);
}

}  // namespace
}  // namespace torlen
