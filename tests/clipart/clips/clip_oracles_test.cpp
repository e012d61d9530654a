// The clip pictures, outlines and files checked by independent readers: numpy references of
// the pictures, shapely for the outlines, Pillow for every PNG, a Python container writer for
// the clip files and the mesh builder's solid for two-sided component clips.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include "clipart/clips/clips.h"
#include "document/torlenfile.h"
#include "imaging/png/png.h"
#include "relief/mesh/mesh.h"
#include "relief/relief_json.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using nlohmann::ordered_json;

// Runs the Python reader with a command and a folder and hands back what it printed. A missing
// TORLEN_SOURCE_DIR is only recorded as a failure, so the code goes on and falls back to "."
// rather than building a string from a null pointer.
std::string oracle(const std::string& command, const std::filesystem::path& dir) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  EXPECT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  return test::runOrFail(
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(source ? source : ".") + "/tests/clipart/clips/clip_oracle.py") +
      " " + command + " " + test::shellQuote(dir.string()));
}

// Writes each value as four bytes in the machine's own byte order. The .grid and .image files
// below open with four such integers.
void writeInts(std::ofstream& out, std::initializer_list<std::int32_t> values) {
  for (std::int32_t v : values) out.write(reinterpret_cast<const char*>(&v), 4);
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the bytes
// are on disk before the reader starts.
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The component's grid and mask for the reference, and our picture of it at size pixels.
void writeComponentCase(const std::filesystem::path& dir, const std::string& name,
                        const Component& c, int size) {
  // The .grid layout is a contract with the Python reader: four integers (width, height, picture
  // size, mask flag), then the heights as floats, then the mask bytes. Changing the order or a
  // type here means changing the script too.
  std::ofstream out(dir / (name + ".grid"), std::ios::binary);
  const HeightGrid& f = *c.field;
  writeInts(out, {static_cast<std::int32_t>(f.w), static_cast<std::int32_t>(f.h), size,
                  c.mask.empty() ? 0 : 1});
  out.write(reinterpret_cast<const char*>(f.data.data()),
            static_cast<std::streamsize>(f.data.size() * sizeof(float)));
  // An unmasked component has an empty vector, so nothing is written here and the flag 0 in the
  // header tells the reader not to expect mask bytes.
  out.write(reinterpret_cast<const char*>(c.mask.data()),
            static_cast<std::streamsize>(c.mask.size()));
  // One rendering feeds both outputs: the raw pixels are compared with the numpy reference, and
  // the PNG of the same pixels is opened by Pillow.
  const Image picture = renderComponentPreview(c, size);
  writeBytes(dir / (name + ".ours"), picture.pixels);
  test::writeFile(dir / (name + ".png"), encodePng(picture, true));
}

// Builds a component with 0.5 mm cells from a height function that is called with cell indices,
// not millimetres. The mask stays empty, and callers that want one set it afterwards.
template <typename F>
Component gridComponent(std::int64_t w, std::int64_t h, F height) {
  Component c;
  c.field = std::make_shared<HeightGrid>();
  c.field->w = w;
  c.field->h = h;
  c.field->cell = 0.5;
  // Rows are the outer loop, so cell (x, y) lands at index x + y * w. The masks in this file use
  // the same order.
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x) c.field->data.push_back(static_cast<float>(height(x, y)));
  return c;
}

TEST(ClipOracles, PicturesMatchNumpyAndPillowReadsThem) {
  test::TempDir dir;
  // A dome over a round mask: slopes on every side, soft edges, a ragged footprint.
  Component dome = gridComponent(41, 29, [](double x, double y) {
    // Cell (20, 14) is the middle of the 41 x 29 grid. In the corners r2 reaches 400 + 196 = 596,
    // so the clamp to zero keeps sqrt from getting a negative number and yielding NaN.
    const double r2 = (x - 20) * (x - 20) + (y - 14) * (y - 14);
    return std::sqrt(std::max(0.0, 300 - r2));
  });
  dome.mask.assign(41 * 29, 0);
  // The limit 190 lies inside the dome's own 300: 13 cells from the centre gives 169 and stays, 14
  // gives 196 and goes. The mask therefore cuts through the slope, where the height is still above
  // 10, and not along its foot.
  for (std::int64_t y = 0; y < 29; ++y)
    for (std::int64_t x = 0; x < 41; ++x)
      dome.mask[static_cast<std::size_t>(x + y * 41)] = (x - 20) * (x - 20) + (y - 14) * (y - 14) < 190;
  writeComponentCase(dir.path(), "dome_160", dome, 160);
  writeComponentCase(dir.path(), "dome_24", dome, 24);  // many cells per pixel: six samples
  // Ripples with a NaN cell, no mask; a tiny grid blown up to 96 pixels.
  Component ripples = gridComponent(12, 7, [](double x, double y) {
    // The one NaN sits at cell (3, 2), well inside the grid, so it has neighbours on all sides
    // whose slopes and samples touch it.
    return x == 3 && y == 2 ? std::nan("") : std::sin(x) * 2 + std::cos(y * 1.7);
  });
  writeComponentCase(dir.path(), "ripples_96", ripples, 96);
  // Taller than wide, unlike the other grids, and of one height, so there is no height range to
  // divide by.
  writeComponentCase(dir.path(), "flat", gridComponent(5, 9, [](auto, auto) { return 2.0; }), 40);

  // Each channel count goes through the same steps, and the square that comes back is RGBA for all
  // four, as the expected report shows.
  for (const int channels : {1, 2, 3, 4}) {
    ImagePtr image = newImage(37, 13, channels);
    // The pattern repeats after 251 bytes, which is no multiple of a row's 37 to 148 bytes, so
    // neighbouring rows differ and a shifted row or swapped channel shows up. Adding the channel
    // count gives each image its own bytes.
    for (std::size_t i = 0; i < image->pixels.size(); ++i)
      image->pixels[i] = static_cast<std::uint8_t>((i * 37 + channels) % 251);
    const std::string name = "image" + std::to_string(channels);
    // This stream closes at the end of each pass of the loop, so all four files are complete when
    // the reader runs after it.
    std::ofstream out(dir / (name + ".image"), std::ios::binary);
    // The header is width, height, channels and the side of the square to fit into.
    writeInts(out, {37, 13, channels, 50});
    out.write(reinterpret_cast<const char*>(image->pixels.data()),
              static_cast<std::streamsize>(image->pixels.size()));
    const ImagePtr square = fitImageSquare(image, 50);
    ASSERT_TRUE(square);
    writeBytes(dir / (name + ".ours"), square->pixels);
    test::writeFile(dir / (name + ".png"), encodePng(*square, false));
  }
  // The whole report is compared, so a case that the reader skips fails the test just as a
  // differing picture does. The names come sorted, which puts dome_160 before dome_24.
  EXPECT_EQ(oracle("pictures", dir.path()),
            "dome_160: same\n"
            "dome_160.png: Pillow RGBA 160x160\n"
            "dome_24: same\n"
            "dome_24.png: Pillow RGBA 24x24\n"
            "flat: same\n"
            "flat.png: Pillow RGBA 40x40\n"
            "image1: same\n"
            "image1.png: Pillow RGBA 50x50\n"
            "image2: same\n"
            "image2.png: Pillow RGBA 50x50\n"
            "image3: same\n"
            "image3.png: Pillow RGBA 50x50\n"
            "image4: same\n"
            "image4.png: Pillow RGBA 50x50\n"
            "ripples_96: same\n"
            "ripples_96.png: Pillow RGBA 96x96\n");
}

// The bulge is the tangent of a quarter of the angle swept on the way to the next vertex: 1 is a
// half circle, tan(pi / 8) a quarter circle, and 0 a straight line.
Vertex arcVertex(Vec2 p, double bulge) {
  Vertex v;
  v.p = p;
  v.kind = skArc;
  v.bulge = bulge;
  return v;
}

TEST(ClipOracles, RingsLieWithinTheirToleranceOfTheCurve) {
  // The centre, radius and angles a0 to a1 describe the true curve and go to the reader only.
  // previewRings sees just the path and the box.
  struct Case {
    const char* name;
    Path path;
    Rect box;
    Vec2 centre;
    double radius, a0, a1;
  };
  const double pi = std::numbers::pi;
  Path circle;
  // Two half circles, the second one running back to the start because the path is closed. The
  // ends 130 and 70 give the centre x 100 and the radius 30.
  circle.verts = {arcVertex({130, -20}, 1), arcVertex({70, -20}, 1)};
  circle.closed = true;
  Path arc;  // a quarter, anticlockwise from the +x axis
  arc.verts = {arcVertex({5, 0}, std::tan(pi / 8)), arcVertex({0, 5}, 0)};
  Path wide;  // three quarters of a small circle in a wide box: the ring is centred vertically
  // Three quarters of a turn is 3 pi / 2, a quarter of which is 3 pi / 8. The last vertex has
  // bulge 0 because no segment follows it in an open path.
  wide.verts = {arcVertex({1, 0}, std::tan(3 * pi / 8)), arcVertex({0, -1}, 0)};
  // The boxes are given by hand and need not fit the path. In the last case the box is 10 wide and
  // 2 high, so the scale is a tenth and the ring fills only 0 to 0.2 across and 0.4 to 0.6 in
  // height.
  const Case cases[] = {
      {"circle", circle, Rect{70, -50, 130, 10}, {100, -20}, 30, 0, 2 * pi},
      {"quarter", arc, Rect{0, 0, 5, 5}, {0, 0}, 5, 0, pi / 2},
      {"three quarters", wide, Rect{-1, -1, 9, 1}, {0, 0}, 1, 0, 1.5 * pi},
  };
  ordered_json out = ordered_json::array();
  for (const Case& c : cases) {
    const Path paths[] = {c.path};
    ordered_json rings = ordered_json::array();
    for (const Polyline& ring : previewRings(paths, c.box)) {
      ordered_json points = ordered_json::array();
      for (Vec2 p : ring) points.push_back({p.x, p.y});
      rings.push_back(points);
    }
    EXPECT_EQ(rings.size(), 1u) << c.name;
    // Brace lists whose members are all pairs starting with a string become JSON objects, and the
    // plain number lists become arrays.
    out.push_back({{"name", c.name},
                   {"box", {c.box.minX, c.box.minY, c.box.maxX, c.box.maxY}},
                   {"centre", {c.centre.x, c.centre.y}},
                   {"radius", c.radius},
                   {"angles", {c.a0, c.a1}},
                   {"rings", rings}});
  }
  test::TempDir dir;
  // The temporary stream is closed at the semicolon, so rings.json is complete before the reader
  // opens it.
  std::ofstream(dir / "rings.json") << out.dump();
  const std::string report = oracle("rings", dir.path());
  EXPECT_EQ(report.find("OUTSIDE"), std::string::npos) << report;
  // An empty report would pass the search for OUTSIDE as well, so the count of three lines, one
  // per case, proves that each curve was measured.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 3) << report;
}

TEST(ClipOracles, ClipsWrittenElsewhereReadAsTheirManifestSays) {
  test::TempDir dir;
  // Here the reader acts as a writer: it fills the folder with clip files and a manifest of what
  // each should read as. Its printed output is not needed.
  oracle("clips", dir.path());
  std::ifstream in(dir / "manifest.json");
  const ordered_json manifest = ordered_json::parse(in);
  // Without a lower bound an empty manifest would let the loop below run zero times and pass.
  ASSERT_GE(manifest.size(), 10u);
  for (const auto& [name, expected] : manifest.items()) {
    SCOPED_TRACE(name);
    const std::string path = (dir / (name + ".torlenclip")).string();
    const ClipInfo info = readClipInfo(path);
    // The item starts from the info already read, and loadClipItem then opens the file itself.
    // Both routes are checked, since each has its own broken flag.
    ClipItemRef item = newClipItem(path, true, fileStamp(path), info);
    loadClipItem(*item);
    // A faulty clip must be refused by both routes, with the exact message from readClipInfo. The
    // other fields mean nothing for it, hence the continue.
    if (expected.contains("error")) {
      EXPECT_TRUE(info.broken);
      EXPECT_EQ(info.error, expected["error"].get<std::string>());
      EXPECT_TRUE(item->broken);
      continue;
    }
    EXPECT_FALSE(info.broken) << info.error;
    EXPECT_FALSE(item->broken) << item->error;
    EXPECT_EQ(info.name, expected["name"].get<std::string>());
    EXPECT_EQ(static_cast<int>(info.kind), expected["kind"].get<int>());
    if (expected.contains("tags")) {
      // Tags, width and object count are compared only where the manifest states them, while
      // twoSided is checked for each readable clip, with a missing entry read as false.
      EXPECT_EQ(info.tags, expected["tags"].get<std::vector<std::string>>());
    }
    if (expected.contains("width")) {
      EXPECT_EQ(info.width, expected["width"].get<double>());
    }
    EXPECT_EQ(info.twoSided, expected.value("twoSided", false));
    if (expected.contains("objects")) {
      EXPECT_EQ(item->objects.size(), expected["objects"].get<std::size_t>());
    }
  }
  // A clip of one object at (100, 50)-(140, 70) holds it centred on the origin when loaded.
  ClipItemRef plain = newClipItem((dir / "plain.torlenclip").string(), true, {}, {});
  // The item was given neither a stamp nor info, so its objects come from this load alone.
  loadClipItem(*plain);
  ASSERT_EQ(plain->objects.size(), 1u);
  // The rectangle's centre is (120, 60), so its first corner (100, 50) becomes (-20, -10).
  EXPECT_EQ(plain->objects[0]->path.verts[0].p.x, -20);
  EXPECT_EQ(plain->objects[0]->path.verts[0].p.y, -10);
}

TEST(ClipOracles, TwoSidedClipSolidSpansTheFootprint) {
  // Front 20 x 10 cells of 0.5 mm; the back 8 x 6 cells, placed apart from it in the job.
  Component front = gridComponent(20, 10, [](auto, auto) { return 3.0; });
  Component back = gridComponent(8, 6, [](auto, auto) { return 2.0; });
  // The front measures 10 x 5 mm and the back 4 x 3 mm, so the two footprints differ in size as
  // well as in place.
  back.cellX = 4;
  back.cellY = 7;
  for (const bool flipHorizontal : {true, false}) {
    SCOPED_TRACE(flipHorizontal);
    const ComponentRef f = prepareClipComponent(front, true, {"Front", false});
    const ComponentRef b = prepareClipComponent(back, true, {"Back", false});
    // Stops the test before the lines below dereference either component or its field.
    ASSERT_TRUE(f && f->field && b && b->field);
    // The footprint as the clip writer states it: the front's rectangle with the back's turned.
    Rect foot{f->field->ox, f->field->oy, f->field->ox + f->field->w * f->field->cell,
              f->field->oy + f->field->h * f->field->cell};
    double bx0 = b->field->ox, bx1 = bx0 + b->field->w * b->field->cell;
    double by0 = b->field->oy, by1 = by0 + b->field->h * b->field->cell;
    // Turning the back over mirrors it about an axis, which negates both ends and swaps their
    // order: 2 to 6 becomes -6 to -2. The pair is built from the old values before the tie assigns
    // them, so neither end is overwritten too early.
    if (flipHorizontal) {
      std::tie(bx0, bx1) = std::pair(-bx1, -bx0);
    } else {
      std::tie(by0, by1) = std::pair(-by1, -by0);
    }
    // The union covers both sides, whichever of them reaches further in each direction.
    foot = Rect{std::min(foot.minX, bx0), std::min(foot.minY, by0), std::max(foot.maxX, bx1),
                std::max(foot.maxY, by1)};
    // The clip is put together as JSON in memory, with width and height taken from the union, so
    // clipSolid is tested without going through a file.
    ordered_json clip = {{"format", "torlenclip"},     {"version", 2},
                         {"kind", "component"},        {"name", "Two"},
                         {"component", componentToJson(*f, nullptr)},
                         {"backComponent", componentToJson(*b, nullptr)},
                         {"backFlipHorizontal", flipHorizontal},
                         {"width", foot.maxX - foot.minX},
                         {"height", foot.maxY - foot.minY}};
    const MeshRef solid = clipSolid(clip);
    ASSERT_TRUE(solid);
    Rect seen;
    for (const Vec3& v : solid->vertices) {
      seen.minX = std::min(seen.minX, v.x);
      seen.maxX = std::max(seen.maxX, v.x);
      seen.minY = std::min(seen.minY, v.y);
      seen.maxY = std::max(seen.maxY, v.y);
    }
    // The solid must reach exactly as far as the union: too small means a side was cut or
    // misplaced, too large means the back was turned about the wrong axis or not at all.
    EXPECT_NEAR(seen.minX, foot.minX, 1e-4);
    EXPECT_NEAR(seen.maxX, foot.maxX, 1e-4);
    EXPECT_NEAR(seen.minY, foot.minY, 1e-4);
    EXPECT_NEAR(seen.maxY, foot.maxY, 1e-4);
  }
  // One side alone sits at the origin.
  const ComponentRef single = prepareClipComponent(front, false, {"One", false});
  EXPECT_EQ(single->field->ox, 0);
  EXPECT_EQ(single->field->oy, 0);
}

}  // namespace
}  // namespace torlen
